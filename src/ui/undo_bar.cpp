/*
 * Offers to take back the latest ending for a short time. offer() stores the item's id and starts
 * the timer; a timeout or a click on Undo leads to withdraw(), which forgets the id and hides the
 * bar. The id is set only while an offer stands.
 */
#include "ui/undo_bar.hpp"

#include "state/show_operations.hpp"
#include "ui/brand.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace ambertide {

UndoBar::UndoBar(ShowOperations& showOperations,
                 std::function<void(const std::string&)> errorHandler, QWidget* parent)
    : QFrame(parent), operations(showOperations), onError(std::move(errorHandler)) {
    setObjectName(QStringLiteral("undoBar"));
    setAccessibleName(tr("Undo"));
    setStyleSheet(
        QStringLiteral("QFrame#undoBar { background: rgba(22, 50, 68, 230); "
                       "border: 1px solid rgba(124, 197, 234, 140); border-radius: 10px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 8, 6);
    row->setSpacing(12);
    text = brandLabel(QString(), Brand::font(15, QFont::DemiBold), Qt::white, this);
    text->setObjectName(QStringLiteral("undoText"));
    row->addWidget(text, 1);
    undoButton = new BrandButton(tr("Undo"), ButtonStyle::Secondary, this);
    undoButton->setObjectName(QStringLiteral("undoButton"));
    undoButton->setAccessibleName(tr("Undo"));
    row->addWidget(undoButton);
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(SHOWN_MS);
    connect(timer, &QTimer::timeout, this, [this] { withdraw(); });
    connect(undoButton, &QPushButton::clicked, this, [this] { undo(); });
    hide();
}

void UndoBar::offer(const QString& what, const std::string& id) {
    // Only the newest id is kept, so an earlier item can no longer be restored from here.
    itemId = id;
    text->setText(what + QStringLiteral(" \u00b7"));
    // The button reads just "Undo"; its accessible name also says what would be undone, as in
    // "Undo: Deleted".
    undoButton->setAccessibleName(tr("Undo: %1").arg(what));
    show();
    // Starting a running timer begins its interval anew: a second offer after 3 seconds stays
    // until second 8.
    timer->start();
}

void UndoBar::withdraw() {
    // On the way from undo() the timer is still running.
    timer->stop();
    itemId.reset();
    hide();
}

void UndoBar::undo() {
    if (!itemId) {
        return;
    }
    // The call gets its own copy of the id, since withdraw() clears the member right after. The
    // show is held by reference and must outlive the call. Success needs no further step; an error
    // goes to `onError`.
    calls.run([&show = operations, id = *itemId] { show.restoreItem(id); }, [] {}, onError);
    withdraw();
}

} // namespace ambertide
