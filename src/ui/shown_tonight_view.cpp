/*
 * Lists the messages that shownItems() returns, under a heading that folds them away. refresh()
 * reads them, compares them with the copy in shown, and calls rebuild() only when they differ or
 * nothing has been built yet. rebuild() then replaces the heading's count and the rows. A click on
 * a row's button passes the item's id to the background calls, and failures go to onError; the
 * rows themselves change only at the next refresh().
 */
#include "ui/shown_tonight_view.hpp"

#include "state/show_operations.hpp"
#include "ui/brand.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ambertide {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

ShownTonightView::ShownTonightView(ShowOperations& showOperations,
                                   std::function<void(const std::string&)> errorHandler,
                                   QWidget* parent)
    : QWidget(parent), operations(showOperations), onError(std::move(errorHandler)) {
    setObjectName(QStringLiteral("shownTonight"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 8);
    column->setSpacing(4);
    toggle = new QToolButton(this);
    toggle->setObjectName(QStringLiteral("shownToggle"));
    toggle->setCheckable(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setFont(Brand::font(14, QFont::Bold));
    toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; color: rgba(255, 255, 255, "
                                         "166); padding: 6px 4px; }"));
    column->addWidget(toggle);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The list takes at most this much height; rows beyond it are scrolled to.
    scroll->setMaximumHeight(260);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    listArea = scroll;
    auto* inner = new QWidget(scroll);
    rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    scroll->setWidget(inner);
    column->addWidget(scroll);
    scroll->hide();

    connect(toggle, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
    // Last, because rebuild() writes to the heading and the row layout. The read happens on the
    // calling thread, before the constructor returns.
    refresh();
}

bool ShownTonightView::isExpanded() const {
    return toggle->isChecked();
}

void ShownTonightView::setExpanded(bool expanded) {
    // When this changes the state, toggled() calls setExpanded() again with the same value; the
    // inner call finds the button already set, so it goes no deeper. Keeping the state in the
    // button makes isExpanded() right for clicks and for calls from code.
    toggle->setChecked(expanded);
    toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    listArea->setVisible(expanded);
}

void ShownTonightView::refresh() {
    std::vector<QueueItem> items;
    try {
        // If this throws, items stays empty, so rows listed before are removed and the heading
        // counts 0.
        items = operations.shownItems();
    } catch (const std::exception&) {
        // A store that cannot be read lists nothing.
    }
    // Built once at least (its stretch is in place) and unchanged: nothing to redraw.
    if (items == shown && rows->count() > 0) {
        return;
    }
    shown = std::move(items);
    rebuild();
}

void ShownTonightView::rebuild() {
    const QString title = tr("Shown tonight (%1)").arg(shown.size());
    toggle->setText(title);
    toggle->setAccessibleName(title);
    // takeAt() gives up the layout item but does not delete its widget, so both are deleted here.
    // The stretch at the end has no widget, and deleting null does nothing.
    while (QLayoutItem* old = rows->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    for (const QueueItem& item : shown) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("shownRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 2, 2, 2);
        line->setSpacing(8);
        auto* words =
            brandLabel(qt(item.tableNumber) + QStringLiteral(" \u00b7 ") + qt(item.message),
                       Brand::font(13), Brand::supporting(), row);
        words->setObjectName(QStringLiteral("shownText"));
        // Ignored lets the label be narrower than its text, so a long message is cut off in its
        // row instead of pushing the button out of view. The tooltip has it in full.
        words->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        words->setToolTip(qt(item.message));
        line->addWidget(words, 1);
        auto* again = new BrandButton(tr("Show again"), ButtonStyle::Secondary, row);
        again->setObjectName(QStringLiteral("showAgainButton"));
        again->setAccessibleName(tr("Show again: %1").arg(qt(item.message)));
        connect(again, &QPushButton::clicked, this, [this, id = item.id] {
            // The call holds its own copy of the id, since shown may be replaced before it runs,
            // and refers to operations directly rather than through the view.
            calls.run([&show = operations, id] { show.showAgain(id); }, [] {}, onError);
        });
        line->addWidget(again);
        rows->addWidget(row);
    }
    rows->addStretch(1);
}

} // namespace ambertide
