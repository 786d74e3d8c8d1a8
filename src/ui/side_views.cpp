/*
 * Builds the widgets that display the show's state and take no input. The constructors lay out the
 * labels once; after that, showStatus() on the header and on the status bar overwrites their
 * texts, colours and tooltips from the status it is given, and keeps no copy of it. The wording
 * comes from the status text functions, so header and bar describe the same state in the same
 * words. The empty view has fixed content and needs no updates.
 */
#include "ui/side_views.hpp"

#include "ui/brand.hpp"
#include "ui/queue_row_view.hpp"
#include "ui/status_texts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ambertide {

namespace {

// Used by both the header and the status bar. The colour alone would tell a screen reader nothing,
// so the full status text is also the dot's accessible name.
void showDot(Dot& dot, const ServerStatus& status) {
    const QString text = QString::fromStdString(resolumeStatusText(status));
    dot.setColor(resolumeDotColor(status.resolume));
    dot.setToolTip(text);
    dot.setAccessibleName(text);
}

} // namespace

OperatorHeader::OperatorHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("operatorHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 10);
    column->setSpacing(8);
    column->addWidget(new BrandWordmarkView(28, 220, this));
    column->addWidget(brandLabel(tr("Queue → Send to LED"), Brand::font(12, QFont::DemiBold),
                                 Brand::supporting(), this));
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 31);"));
    column->addWidget(divider);
    auto* resolume = new QHBoxLayout;
    resolume->setSpacing(8);
    // The dot is orange and the line beside it empty until the first showStatus().
    dot = new Dot(9, Brand::orange(), this);
    dot->setObjectName(QStringLiteral("headerDot"));
    resolume->addWidget(dot);
    line = brandLabel(QString(), Brand::font(12, QFont::DemiBold), Qt::white, this);
    line->setObjectName(QStringLiteral("headerResolume"));
    resolume->addWidget(line, 1);
    column->addLayout(resolume);
}

void OperatorHeader::showStatus(const ServerStatus& status) {
    showDot(*dot, status);
    // The line gives the state alone; a message that comes with the status is found in the
    // tooltip.
    line->setText(QString::fromStdString(resolumeStateLine(status)));
    line->setToolTip(QString::fromStdString(resolumeStatusText(status)));
}

ResolumeStatusBar::ResolumeStatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("resolumeStatusBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    dot = new Dot(9, Brand::orange(), this);
    dot->setObjectName(QStringLiteral("statusDot"));
    row->addWidget(dot);
    text = brandLabel(QString(), Brand::font(12), Qt::white, this);
    text->setObjectName(QStringLiteral("statusText"));
    // A long Resolume message wraps inside the bar instead of widening the window.
    text->setWordWrap(true);
    // Only this label has a stretch factor, so it takes the spare width, and the version and
    // surface labels keep to what their texts need.
    row->addWidget(text, 1);
    version = brandLabel(QString(), Brand::font(12), Brand::supporting(), this);
    version->setObjectName(QStringLiteral("statusVersion"));
    row->addWidget(version);
    wall = brandLabel(QString(), Brand::font(12), Brand::supporting(), this);
    wall->setObjectName(QStringLiteral("wallSurface"));
    row->addWidget(wall);
    screen = brandLabel(QString(), Brand::font(12), Brand::supporting(), this);
    screen->setObjectName(QStringLiteral("screenSurface"));
    row->addWidget(screen);
}

void ResolumeStatusBar::showStatus(const ShowSnapshot& snapshot) {
    const ServerStatus& status = snapshot.status;
    showDot(*dot, status);
    text->setText(QString::fromStdString(resolumeStatusText(status)));
    // Hidden when there is no version, so that the row's spacing leaves no gap for it.
    version->setVisible(status.version.has_value());
    version->setText(status.version ? QString::fromStdString(*status.version) : QString());
    for (auto [label, surface] : {std::pair{wall, SurfaceId::Wall}, {screen, SurfaceId::Screen}}) {
        label->setText(QString::fromStdString(surfaceLine(snapshot, surface)));
        // The line holds at most the start of a message, and the 4K line may say only that it is
        // the same as the wall's, so the tooltip gives the whole text. It is emptied when no
        // listed message is on the surface; otherwise the previous message would stay there.
        const auto item = itemOnSurface(snapshot, surface);
        label->setToolTip(item ? QString::fromStdString(item->message) : QString());
    }
}

// Paints the bar's rounded background and border. Qt paints child widgets after their parent, so
// the dot and labels come out on top.
void ResolumeStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Brand::alpha(Brand::magenta(), 0.25), 1.0));
    painter.setBrush(Brand::alpha(Qt::black, 0.4));
    // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the whole border inside
    // the widget: a bar 400 wide and 40 high gets a rectangle from 0.5 to 399.5 across and 0.5 to
    // 39.5 down.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

EmptyStateView::EmptyStateView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyState"));
    // Gives a screen reader the state and the next step in one text, as the visible labels do not
    // say that the queue is empty.
    setAccessibleName(tr("Queue is empty. Use New Message, with the Ctrl+N keyboard "
                         "shortcut, to add the first message."));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    // This stretch and the equal one at the end share the spare height, which centres the content
    // vertically.
    column->addStretch(1);
    auto* wordmark = new BrandWordmarkView(40, 320, this);
    column->addWidget(wordmark, 0, Qt::AlignHCenter);
    auto* prompt = brandLabel(tr("Select a message, or use New Message (Ctrl+N)"),
                              Brand::font(15, QFont::DemiBold), Brand::magenta(), this);
    prompt->setObjectName(QStringLiteral("emptyPrompt"));
    column->addWidget(prompt, 0, Qt::AlignHCenter);
    auto* note = brandLabel(tr("This computer renders the wall and 4K cards and puts them "
                               "into Resolume."),
                            Brand::font(12), Brand::supporting(), this);
    column->addWidget(note, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

} // namespace ambertide
