/*
 * Draws a queue item as a row of labels on a painted panel, with a status capsule and small
 * coloured dots. QueueRowView builds its child widgets once, from a copy of the item, so a changed
 * item needs a new row. Afterwards only the selection, the fresh mark, the thumbnail and the age
 * can change, each through its own setter. The words for a status and for flagged text come from
 * free functions, so the visible row and summary() use the same wording.
 */
#include "ui/queue_row_view.hpp"

#include "ui/brand.hpp"
#include "ui/clamped_text.hpp"
#include "ui/relative_time.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ambertide {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The row's square for the photo's thumbnail.
constexpr int PHOTO_SIDE = 40;

} // namespace

// The switch has no default, so a value without a case falls through to an empty string.
QString statusWord(QueueItemStatus status) {
    switch (status) {
    case QueueItemStatus::Queued:
        return QCoreApplication::translate("StatusBadge", "queued");
    case QueueItemStatus::Live:
        return QCoreApplication::translate("StatusBadge", "live");
    case QueueItemStatus::Canceled:
        return QCoreApplication::translate("StatusBadge", "canceled");
    case QueueItemStatus::Expired:
        return QCoreApplication::translate("StatusBadge", "expired");
    case QueueItemStatus::Deleted:
        return QCoreApplication::translate("StatusBadge", "deleted");
    case QueueItemStatus::Failed:
        return QCoreApplication::translate("StatusBadge", "failed");
    case QueueItemStatus::Held:
        return QCoreApplication::translate("StatusBadge", "held");
    }
    return {};
}

// The colour is fixed at construction, so a badge keeps one status for life.
StatusBadge::StatusBadge(QueueItemStatus status, QWidget* parent)
    : QLabel(statusWord(status), parent), tone(color(status)) {
    setObjectName(QStringLiteral("statusBadge"));
    setFont(Brand::font(11, QFont::Bold));
    setAlignment(Qt::AlignCenter);
    setAccessibleName(QCoreApplication::translate("StatusBadge", "Status: %1").arg(text()));
    // Every badge stands as tall as the others, whatever the row beside it.
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Canceled and Deleted share the grey that also serves a value without a case; Expired and Held
// share orange.
QColor StatusBadge::color(QueueItemStatus status) {
    switch (status) {
    case QueueItemStatus::Queued:
        return Brand::magenta();
    case QueueItemStatus::Live:
        return Brand::green();
    case QueueItemStatus::Expired:
    case QueueItemStatus::Held:
        return Brand::orange();
    case QueueItemStatus::Failed:
        return Brand::coral();
    case QueueItemStatus::Canceled:
    case QueueItemStatus::Deleted:
        break;
    }
    return Brand::grey();
}

// Leaves 8 on the left and right of the word and 3 above and below. A font 14 high gives a badge
// 20 high.
QSize StatusBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 6};
}

// Paints the whole badge itself, without QLabel's own drawing: a faint fill of the tone, then the
// word in the full tone. A radius of half the height makes the ends semicircles, 10 for a badge 20
// high.
void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::alpha(tone, 0.18));
    const QRectF body = rect();
    painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);
    painter.setPen(tone);
    painter.setFont(font());
    painter.drawText(body, Qt::AlignCenter, text());
}

// The fixed size makes the widget a square, so the ellipse that fills it is a circle.
Dot::Dot(int diameter, const QColor& color, QWidget* parent) : QWidget(parent), fill(color) {
    setFixedSize(diameter, diameter);
}

void Dot::setColor(const QColor& color) {
    fill = color;
    update();
}

void Dot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));
}

// The words "a" and "b" give "Flagged: a, b". An empty list would leave the prefix alone, so the
// row and summary() check for words first.
QString flaggedText(const QueueItem& item) {
    QStringList words;
    for (const std::string& word : item.flaggedWords) {
        words << qt(word);
    }
    return QCoreApplication::translate("QueueRowView", "Flagged: %1")
        .arg(words.join(QStringLiteral(", ")));
}

QColor resolumeDotColor(ResolumeState state) {
    switch (state) {
    case ResolumeState::Connected:
        return Brand::green();
    case ResolumeState::Unreachable:
        return QColor(0xFF, 0x45, 0x3A);
    case ResolumeState::Connecting:
    case ResolumeState::Invalid:
        break;
    }
    return Brand::orange();
}

// `isNext` is used only while building and is not kept: moving the "Up next" mark means building
// the row again.
QueueRowView::QueueRowView(const QueueItem& item, bool isSelected, bool isNext, QWidget* parent)
    : QWidget(parent), shown(item), selected(isSelected) {
    setObjectName(QStringLiteral("queueRow"));
    // Clicks pass through the row and its children to the widget behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* table =
        brandLabel(qt(item.tableNumber), Brand::font(14, QFont::Bold), Brand::magenta(), this);
    table->setObjectName(QStringLiteral("rowTable"));
    top->addWidget(table);
    // The dot exists only in a row built as live; the red edge in paintEvent() follows the same
    // status.
    if (item.status == QueueItemStatus::Live) {
        auto* dot = new Dot(8, Brand::tally(), this);
        dot->setObjectName(QStringLiteral("liveDot"));
        dot->setToolTip(QCoreApplication::translate("QueueRowView", "On air"));
        dot->setAccessibleName(QCoreApplication::translate("QueueRowView", "On air"));
        top->addWidget(dot);
    }
    // Left empty here and filled by showAge() at the end of the constructor.
    age = brandLabel(QString(), Brand::font(11), Brand::supporting(), this);
    age->setObjectName(QStringLiteral("rowAge"));
    top->addWidget(age);
    top->addStretch(1);
    if (isNext) {
        auto* next = brandLabel(QCoreApplication::translate("QueueRowView", "Up next"),
                                Brand::font(11, QFont::Bold), Brand::lavender(), this);
        next->setObjectName(QStringLiteral("upNextMark"));
        top->addWidget(next);
    }
    top->addWidget(new StatusBadge(item.status, this), 0, Qt::AlignVCenter);
    column->addLayout(top);

    auto* body = new QHBoxLayout;
    body->setSpacing(10);
    // Without a photo the label is not created and `photo` stays null, which setThumbnail() relies
    // on.
    if (item.photoAssetId) {
        // An empty square until the thumbnail is read, so the row keeps its height.
        photo = new QLabel(this);
        photo->setObjectName(QStringLiteral("rowPhoto"));
        photo->setAccessibleName(QCoreApplication::translate("QueueRowView", "Photo"));
        photo->setFixedSize(PHOTO_SIDE, PHOTO_SIDE);
        // Fits the pixmap to the 40-point square, so a thumbnail with more pixels than that does
        // not enlarge the row.
        photo->setScaledContents(true);
        photo->setStyleSheet(
            QStringLiteral("background: rgba(255, 255, 255, 20); border-radius: 6px;"));
        body->addWidget(photo, 0, Qt::AlignTop);
    }
    // Two lines at most, so a long message does not push the rest of the queue away.
    auto* message = new ClampedText(qt(item.message), 2, Qt::white, this);
    message->setObjectName(QStringLiteral("rowMessage"));
    message->setFont(Brand::font(20, QFont::DemiBold));
    body->addWidget(message, 1);
    column->addLayout(body);

    // Flagged words and an error each add a wrapping line below the message, so such rows are
    // taller than plain ones.
    if (!item.flaggedWords.empty()) {
        auto* flagged =
            brandLabel(flaggedText(item), Brand::font(11, QFont::Bold), Brand::orange(), this);
        flagged->setObjectName(QStringLiteral("rowFlagged"));
        flagged->setWordWrap(true);
        column->addWidget(flagged);
    }
    if (item.lastError) {
        auto* error = brandLabel(qt(*item.lastError), Brand::font(11), Brand::coral(), this);
        error->setObjectName(QStringLiteral("rowError"));
        error->setWordWrap(true);
        column->addWidget(error);
    }
    showAge(QDateTime::currentDateTime());
}

// Repaints only on a real change, so a caller may set every row of a list without redrawing them
// all.
void QueueRowView::setSelected(bool value) {
    if (selected != value) {
        selected = value;
        update();
    }
}

// Does nothing for a row without a photo.
void QueueRowView::setThumbnail(const QPixmap& thumbnail) {
    if (photo) {
        photo->setPixmap(thumbnail);
    }
}

void QueueRowView::setFresh(bool value) {
    if (fresh != value) {
        fresh = value;
        update();
    }
}

// The text is as old as the last call, so the age stands still until this is called again with a
// later time.
void QueueRowView::showAge(const QDateTime& now) {
    age->setText(relativeTime(shown.createdAt, now));
}

// All three values go into one arg() call, which replaces the places in a single pass. With
// chained calls, a message containing "%1" could have that text replaced too. A flagged item of
// table 7 reads "Table 7, queued: Hello. Flagged: a".
QString QueueRowView::summary() const {
    QString text = QCoreApplication::translate("QueueRowView", "Table %1, %2: %3")
                       .arg(qt(shown.tableNumber), statusWord(shown.status), qt(shown.message));
    if (!shown.flaggedWords.empty()) {
        text += QStringLiteral(". ") + flaggedText(shown);
    }
    if (shown.lastError) {
        text += QStringLiteral(". ") + qt(*shown.lastError);
    }
    return text;
}

// Selection wins over the fresh look, but the fresh flag stays set: once deselected, the row glows
// again unless setFresh(false) was called meanwhile. The live edge is drawn on top in either case.
void QueueRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    BrandPanelLook look;
    // Selection fills the row; on air is the tally's red edge alone, so neither reads as the other.
    if (selected) {
        look.tintOpacity = 0.9;
        look.border = Brand::magenta();
    } else if (fresh) {
        look.border = Brand::lavender();
        look.tintOpacity = 0.3;
        look.glow = Brand::alpha(Brand::lavender(), 0.6);
        look.glowRadius = 4;
    }
    // The inset of 4 leaves room inside the widget for the glow, whose radius is also 4.
    const QRectF body = QRectF(rect()).adjusted(4, 4, -4, -4);
    paintBrandPanel(painter, body, look);
    if (shown.status == QueueItemStatus::Live) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Brand::tally(), 3));
        // A pen is centred on its path, so moving the path in by half its width of 3 keeps the
        // whole stroke inside the panel.
        painter.drawRoundedRect(body.adjusted(1.5, 1.5, -1.5, -1.5), look.radius, look.radius);
    }
}

} // namespace ambertide
