/*
 * Shows the live message with its card, countdown and buttons, and what comes next. showSnapshot
 * is the entry point: it picks the live item, fills or hides every part, starts or stops the
 * ticker and reloads the card picture when its key has changed. Between snapshots tick alone keeps
 * the countdown and the overdue color current. The buttons and the picture work through background
 * calls, and `thumbGeneration` lets an answer that comes too late be dropped. The status line is
 * set from outside and is left alone by snapshots.
 */
#include "ui/on_air_panel.hpp"

#include "core/ids.hpp"
#include "state/show_operations.hpp"
#include "ui/brand.hpp"
#include "ui/on_air_texts.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

namespace ambertide {

namespace {

constexpr int THUMB_WIDTH = 240;
constexpr int THUMB_HEIGHT = 62;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// One line that ends in an ellipsis where it does not fit, so a long message never widens the
// panel; the whole text stays in its accessible name.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QFont& font, const QColor& color, QWidget* parent) : QLabel(parent) {
        setFont(font);
        setTextColor(*this, color);
        // The ignored width keeps the text's length out of the layout's reckoning: the label takes
        // whatever width is left and paintEvent() shortens the text to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumHeight(QFontMetrics(font).height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        // Line breaks become spaces in a copy made for drawing; text() itself keeps them.
        const QString line = QString(text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width()));
    }
};

} // namespace

OnAirPanel::OnAirPanel(ShowOperations& showOperations,
                       std::function<void(const std::string&)> errorHandler,
                       std::function<void()> clearHandler, QWidget* parent)
    : QFrame(parent), operations(showOperations), onError(std::move(errorHandler)),
      onClear(std::move(clearHandler)) {
    setObjectName(QStringLiteral("onAirPanel"));
    setAccessibleName(QCoreApplication::translate("OnAirPanel", "On air"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);

    thumb = new QLabel(this);
    thumb->setObjectName(QStringLiteral("onAirThumb"));
    thumb->setAccessibleName(QCoreApplication::translate("OnAirPanel", "Wall card on air"));
    thumb->setFixedSize(THUMB_WIDTH, THUMB_HEIGHT);
    thumb->setAlignment(Qt::AlignCenter);
    // The selector names the label, so the background and border apply to this one and are not
    // inherited by other labels.
    thumb->setStyleSheet(QStringLiteral("QLabel#onAirThumb { background: rgba(0, 0, 0, 217); "
                                        "border: 1px solid rgba(255, 255, 255, 40); }"));
    row->addWidget(thumb, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    heading = brandLabel(QString(), Brand::font(14, QFont::Bold), Brand::tally(), this);
    heading->setObjectName(QStringLiteral("onAirHeading"));
    top->addWidget(heading);
    table = brandLabel(QString(), Brand::font(14, QFont::Bold), Brand::magenta(), this);
    table->setObjectName(QStringLiteral("onAirTable"));
    top->addWidget(table);
    top->addStretch(1);
    column->addLayout(top);
    text = new ElidedLabel(Brand::font(18, QFont::DemiBold), Qt::white, this);
    text->setObjectName(QStringLiteral("onAirText"));
    column->addWidget(text);
    wall = brandLabel(QString(), Brand::font(13, QFont::DemiBold), Brand::coral(), this);
    wall->setObjectName(QStringLiteral("onAirWall"));
    column->addWidget(wall);
    statusLine = brandLabel(QString(), Brand::font(13), Brand::supporting(), this);
    statusLine->setObjectName(QStringLiteral("onAirStatusLine"));
    statusLine->hide();
    column->addWidget(statusLine);
    next = new ElidedLabel(Brand::font(13), Brand::supporting(), this);
    next->setObjectName(QStringLiteral("onAirUpNext"));
    column->addWidget(next);
    row->addLayout(column, 1);

    auto* side = new QVBoxLayout;
    side->setSpacing(8);
    countdown = brandLabel(QString(), Brand::font(30, QFont::Bold), Qt::white, this);
    countdown->setObjectName(QStringLiteral("onAirCountdown"));
    countdown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    side->addWidget(countdown);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    extendButton = new BrandButton(QCoreApplication::translate("OnAirPanel", "+30 s"),
                                   ButtonStyle::Secondary, this);
    extendButton->setObjectName(QStringLiteral("extendButton"));
    extendButton->setAccessibleName(
        QCoreApplication::translate("OnAirPanel", "30 seconds more on air"));
    clearButton = new BrandButton(QCoreApplication::translate("OnAirPanel", "Clear now"),
                                  ButtonStyle::Destructive, this);
    clearButton->setObjectName(QStringLiteral("clearNowButton"));
    clearButton->setAccessibleName(QCoreApplication::translate("OnAirPanel", "Clear now"));
    buttons->addWidget(extendButton);
    buttons->addWidget(clearButton);
    side->addLayout(buttons);
    row->addLayout(side);

    ticker = new QTimer(this);
    // Four ticks a second, so a change of the displayed second shows at most about a quarter of a
    // second late.
    ticker->setInterval(250);
    connect(ticker, &QTimer::timeout, this, [this] { tick(); });
    connect(extendButton, &QPushButton::clicked, this, [this] {
        // The id comes from the item live at the moment of the click, not from when the button was
        // made.
        runOnLive([](ShowOperations& show, const std::string& id) { show.extendLive(id, 30); });
    });
    connect(clearButton, &QPushButton::clicked, this, [this] { onClear(); });
    // An empty snapshot brings every part into its "nothing on air" state, so the panel is
    // consistent before the first real one arrives. All the widgets and the ticker must exist by
    // now.
    showSnapshot({});
}

void OnAirPanel::showSnapshot(const ShowSnapshot& snapshot) {
    onAir.reset();
    for (const QueueItem& item : snapshot.items) {
        // Both have to agree: an active item whose status is not Live, or a Live one that is not
        // the active item, does not count as on air.
        if (item.id == snapshot.activeItemId && item.status == QueueItemStatus::Live) {
            onAir = item;
        }
    }
    heading->setText(onAir ? QCoreApplication::translate("OnAirPanel", "ON AIR")
                           : QCoreApplication::translate("OnAirPanel", "Nothing on air"));
    setTextColor(*heading, onAir ? Brand::tally() : Brand::supporting());
    table->setVisible(onAir.has_value());
    table->setText(onAir ? qt(onAir->tableNumber) : QString());
    text->setVisible(onAir.has_value());
    text->setText(onAir ? qt(onAir->message) : QString());
    thumb->setVisible(onAir.has_value());
    extendButton->setVisible(onAir.has_value());
    clearButton->setVisible(onAir.has_value());
    // A live message without an expiry stays up with no countdown; the ticker is then stopped as
    // well.
    countdown->setVisible(onAir && onAir->expiresAt);
    // Independent of `onAir`: an outage is told even while nothing is on air. A changed time zone
    // takes effect here, with the next snapshot.
    const auto outage = wallOutageText(snapshot.status, timeZone);
    wall->setVisible(outage.has_value());
    wall->setText(qt(outage.value_or("")));
    const auto coming = upNext(snapshot);
    next->setVisible(coming.has_value());
    // Table and message are filled in by one arg() call, so a "%2" typed into the table label
    // stays as it is.
    next->setText(coming ? QCoreApplication::translate("OnAirPanel", "Up next: %1 \u00b7 %2")
                               .arg(qt(coming->tableNumber), qt(coming->message))
                         : QString());
    if (onAir && onAir->expiresAt) {
        ticker->start();
    } else {
        ticker->stop();
    }
    // Runs at once so the countdown is right before the first timeout, and so an overdue mark left
    // by the previous message is taken back when there is no expiry any more.
    tick();
    const auto key = onAir ? onAir->cardKey : std::nullopt;
    // Snapshots arrive for many reasons; while the key stays the same the picture is kept, which
    // avoids flicker and a needless file read. With nothing on air loadThumb() always runs, to
    // clear the picture and outdate a load still under way.
    if (key != thumbKey || !onAir) {
        thumbKey = key;
        loadThumb();
    }
    // The border and the fill depend on `onAir`, which the child widgets' own repaints do not
    // cover.
    update();
}

void OnAirPanel::setStatusLine(const QString& line) {
    statusLine->setText(line);
    statusLine->setVisible(!line.isEmpty());
}

void OnAirPanel::tick() {
    const bool wasOverdue = overdue;
    overdue = false;
    if (onAir && onAir->expiresAt) {
        const auto when = parseTimestamp(*onAir->expiresAt);
        // A positive value is the time left, a negative one the time past the expiry. A timestamp
        // that cannot be parsed counts as 0 and so as overdue, instead of leaving an old countdown
        // standing.
        const std::int64_t left = when ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                             *when - std::chrono::system_clock::now())
                                             .count()
                                       : 0;
        overdue = left <= 0;
        countdown->setText(qt(clearCountdownText(left)));
        countdown->setAccessibleName(countdown->text());
    }
    setTextColor(*countdown, overdue ? Brand::coral() : Qt::white);
    // The panel is redrawn only when the state flips, not on every one of the four ticks a second.
    if (wasOverdue != overdue) {
        update();
    }
}

void OnAirPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tally pen is 3 wide and centered on the outline, so it reaches 1.5 outward; the inset of
    // 2 keeps it from being cut off at the widget's edge.
    const QRectF body = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setBrush(onAir ? Brand::alpha(Brand::tally(), 0.10) : Brand::alpha(Qt::black, 0.35));
    painter.setPen(onAir ? QPen(Brand::tally(), 3) : QPen(Brand::alpha(Qt::white, 0.2), 1));
    painter.drawRoundedRect(body, 12, 12);
}

void OnAirPanel::runOnLive(std::function<void(ShowOperations&, const std::string&)> action) {
    if (!onAir) {
        return;
    }
    // The id is copied, so the action still reaches the message that was live at the click if a
    // snapshot replaces `onAir` in the meantime.
    calls.run([&show = operations, id = onAir->id, action] { action(show, id); }, [] {}, onError);
}

void OnAirPanel::loadThumb() {
    // Every load gets its own number. If message A's picture arrives after B's load has begun, A
    // carries the older number and is dropped.
    const std::uint64_t generation = ++thumbGeneration;
    thumb->setPixmap(QPixmap());
    if (!onAir) {
        return;
    }
    // The worker gets a copy of the item and builds a QImage, which may be used off the main
    // thread; the QPixmap is made only in the answer. Missing files lead to an empty path, a null
    // image and thus no picture.
    calls.run(
        [&show = operations, item = *onAir]() -> std::optional<QImage> {
            const auto files = show.itemCardFiles(item);
            QImage image(files ? qt(files->wallThumb) : QString());
            return image.isNull() ? std::nullopt : std::optional(image);
        },
        [this, generation](std::optional<QImage> image) {
            if (generation != thumbGeneration || !image) {
                return;
            }
            const double ratio = thumb->devicePixelRatioF();
            QPixmap pixmap =
                QPixmap::fromImage(image->scaled(QSize(THUMB_WIDTH - 2, THUMB_HEIGHT - 2) * ratio,
                                                 Qt::KeepAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(ratio);
            thumb->setPixmap(pixmap);
        },
        [](const std::string&) {});
}

} // namespace ambertide
