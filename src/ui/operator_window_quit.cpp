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

} // namespace

// The close goes through when nothing is on air or quitChosen is set. Otherwise it is refused and
// the question takes over; the answer, or the end of the clear, calls close() again with
// quitChosen set, so this second pass doesn't ask again.
void OperatorWindow::closeEvent(QCloseEvent* event) {
    if (quitChosen || !operations->snapshot().activeItemId) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // While the wall is being cleared, a further close is swallowed: clearAndQuit closes the
    // window itself once the clear took.
    if (!clearingToQuit) {
        askBeforeQuitting();
    }
}

void OperatorWindow::askBeforeQuitting() {
    // One question at a time: closing again brings the open dialog to the front.
    if (quitDialog) {
        quitDialog->raise();
        quitDialog->activateWindow();
        return;
    }
    quitDialog = new QMessageBox(QMessageBox::Warning, TITLE, tr("A message is on the wall."),
                                 QMessageBox::NoButton, this);
    quitDialog->setObjectName(QStringLiteral("quitDialog"));
    quitDialog->setInformativeText(
        tr("Left on air, it stays on the wall until Ambertide starts again and its "
           "time is up."));
    auto* clear = quitDialog->addButton(tr("Clear the wall and quit"), QMessageBox::AcceptRole);
    auto* leave =
        quitDialog->addButton(tr("Quit and leave it on air"), QMessageBox::DestructiveRole);
    auto* cancel = quitDialog->addButton(tr("Cancel"), QMessageBox::RejectRole);
    quitDialog->setDefaultButton(clear);
    quitDialog->setEscapeButton(cancel);
    // The clicked button is read before the dialog is let go. Setting quitDialog to null lets a
    // later close ask afresh. Cancel and Escape match neither branch, so the window stays open and
    // the message on air.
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
    // Returns at once; the answer arrives in the handler above.
    quitDialog->open();
}

void OperatorWindow::clearAndQuit() {
    showClearing(true);
    // The call holds its own share of the operations, so they live until it is done.
    calls.run([show = operations] { show->clearLive(); },
              [this] {
                  showClearing(false);
                  quitChosen = true;
                  close();
              },
              [this](const std::string& message) {
                  // quitChosen stays false here, so the next close asks again if a message is
                  // still on air.
                  showClearing(false);
                  showAlert(tr("Couldn't clear the wall, so Ambertide is still running. %1")
                                .arg(QString::fromStdString(message))
                                .toStdString());
              });
}

void OperatorWindow::showClearing(bool clearing) {
    clearingToQuit = clearing;
    setWindowTitle(clearing ? tr("Ambertide – Clearing the wall…") : TITLE);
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
        // Waits in a nested event loop, so events are still handled meanwhile. Success and failure
        // both end it, as a failed clear must not hold up the logout.
        QEventLoop clearing;
        showClearing(true);
        auto ended = [&clearing] { clearing.quit(); };
        calls.run([show = operations] { show->clearLive(); }, ended,
                  [ended](const std::string&) { ended(); });
        clearing.exec();
        showClearing(false);
    }
    // Set even after a failed clear; with the item still live, closeEvent would otherwise refuse
    // and ask.
    quitChosen = true;
    close();
}

} // namespace ambertide
