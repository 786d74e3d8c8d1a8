// The queue rows' part of the operator window that changes without a rebuild of the list: how
// long ago each message came in, which new phone messages are still unseen, and the keyboard's
// place after a save.

#include "ui/operator_window.hpp"
#include "ui/queue_row_view.hpp"
#include "ui/show_attention.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

namespace ambertide {

void OperatorWindow::forEachRow(const std::function<void(QueueRowView&)>& visit) const {
    for (int row = 0; row < queueList->count(); ++row) {
        if (auto* view = dynamic_cast<QueueRowView*>(queueList->itemWidget(queueList->item(row)))) {
            visit(*view);
        }
    }
}

void OperatorWindow::focusSelectedRow() {
    if (QListWidgetItem* current = queueList->currentItem()) {
        queueList->scrollToItem(current);
        queueList->setFocus(Qt::OtherFocusReason);
    }
}

void OperatorWindow::setDesktopNotifier(std::unique_ptr<DesktopNotifier> notifier) {
    attention->setNotifier(std::move(notifier));
}

void OperatorWindow::markNewMessagesSeen() {
    attention->markAllSeen();
    showUnseen();
}

void OperatorWindow::setSeenAfter(std::chrono::milliseconds delay) {
    seenTimer->setInterval(delay);
}

void OperatorWindow::showUnseen() {
    const std::size_t count = attention->unseenCount();
    unseenBadge->setText(
        QCoreApplication::translate("OperatorWindow", "%n new", nullptr, int(count)));
    unseenBadge->setAccessibleName(QCoreApplication::translate(
        "OperatorWindow", "%n new phone messages", nullptr, int(count)));
    unseenBadge->setVisible(count > 0);
    for (int row = 0; row < queueList->count(); ++row) {
        QListWidgetItem* entry = queueList->item(row);
        if (auto* view = dynamic_cast<QueueRowView*>(queueList->itemWidget(entry))) {
            const bool fresh = attention->isUnseen(view->item().id);
            view->setFresh(fresh);
            // What the highlight shows, a screen reader says.
            entry->setData(
                Qt::AccessibleTextRole,
                fresh
                    ? QCoreApplication::translate("OperatorWindow", "New. %1").arg(view->summary())
                    : view->summary());
        }
    }
    if (count > 0 && isActiveWindow() && !seenTimer->isActive()) {
        seenTimer->start();
    }
}

void OperatorWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && seenTimer) {
        // Seen once the operator has had the window in front for a moment.
        if (isActiveWindow()) {
            showUnseen();
        } else {
            seenTimer->stop();
        }
    }
    QMainWindow::changeEvent(event);
}

void OperatorWindow::refreshAges(const QDateTime& now) {
    forEachRow([&now](QueueRowView& view) { view.showAge(now); });
}

} // namespace ambertide
