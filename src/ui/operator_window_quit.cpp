// The end of a show at the window: closing or quitting with a message on the wall asks whether
// to take it off first, and logging out takes it off without asking.

#include "state/show_operations.hpp"
#include "ui/operator_window.hpp"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

namespace ambertide {

namespace {

const QString TITLE = QStringLiteral("Ambertide");
const QString CLEARING_TITLE = QStringLiteral("Ambertide \u2013 Clearing the wall\u2026");
const QString CLEAR_AND_QUIT = QStringLiteral("Clear the wall and quit");
const QString LEAVE_ON_AIR = QStringLiteral("Quit and leave it on air");
const QString CANCEL = QStringLiteral("Cancel");

} // namespace

void OperatorWindow::closeEvent(QCloseEvent* event) {
    if (quitChosen || !operations->snapshot().activeItemId) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (!clearingToQuit) {
        askBeforeQuitting();
    }
}

void OperatorWindow::askBeforeQuitting() {
    if (quitDialog) {
        quitDialog->raise();
        quitDialog->activateWindow();
        return;
    }
    quitDialog =
        new QMessageBox(QMessageBox::Warning, TITLE, QStringLiteral("A message is on the wall."),
                        QMessageBox::NoButton, this);
    quitDialog->setObjectName(QStringLiteral("quitDialog"));
    quitDialog->setInformativeText(
        QStringLiteral("Left on air, it stays on the wall until Ambertide starts again and its "
                       "time is up."));
    auto* clear = quitDialog->addButton(CLEAR_AND_QUIT, QMessageBox::AcceptRole);
    auto* leave = quitDialog->addButton(LEAVE_ON_AIR, QMessageBox::DestructiveRole);
    auto* cancel = quitDialog->addButton(CANCEL, QMessageBox::RejectRole);
    quitDialog->setDefaultButton(clear);
    quitDialog->setEscapeButton(cancel);
    connect(quitDialog, &QMessageBox::finished, this, [this, clear, leave] {
        const QAbstractButton* chosen = quitDialog->clickedButton();
        quitDialog->deleteLater();
        quitDialog = nullptr;
        if (chosen == static_cast<QAbstractButton*>(clear)) {
            clearAndQuit();
        } else if (chosen == static_cast<QAbstractButton*>(leave)) {
            quitChosen = true;
            close();
        }
    });
    quitDialog->open();
}

void OperatorWindow::clearAndQuit() {
    showClearing(true);
    calls.run([show = operations] { show->clearLive(); },
              [this] {
                  showClearing(false);
                  quitChosen = true;
                  close();
              },
              [this](const std::string& message) {
                  showClearing(false);
                  showAlert("Couldn't clear the wall, so Ambertide is still running. " + message);
              });
}

void OperatorWindow::showClearing(bool clearing) {
    clearingToQuit = clearing;
    setWindowTitle(clearing ? CLEARING_TITLE : TITLE);
    centralWidget()->setEnabled(!clearing);
    for (QAction* action : {newMessage, settings, clearBoth}) {
        action->setEnabled(!clearing);
    }
    if (!clearing) {
        refresh();
    }
}

void OperatorWindow::endShowForLogout() {
    if (quitDialog) {
        quitDialog->deleteLater();
        quitDialog = nullptr;
    }
    if (operations->snapshot().activeItemId) {
        QEventLoop clearing;
        showClearing(true);
        auto ended = [&clearing] { clearing.quit(); };
        calls.run([show = operations] { show->clearLive(); }, ended,
                  [ended](const std::string&) { ended(); });
        clearing.exec();
        showClearing(false);
    }
    quitChosen = true;
    close();
}

} // namespace ambertide
