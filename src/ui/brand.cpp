/*
 * Gives the user interface its shared look: colours, gradients, fonts, the application palette,
 * and the labels, panels, buttons and wordmark painted with them. Colours and gradients are built
 * on first use and handed out by reference. Buttons turn presses into a short scale animation,
 * which the reduced-motion setting can switch off. The wordmark is searched for along a list of
 * paths, loaded once, then recoloured and fitted by its view. The palette and base font are set on
 * the application object, which must exist by then.
 */
#include "ui/brand.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProcess>
#include <QRadialGradient>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QVariantAnimation>
#include <algorithm>

namespace ambertide {

namespace {

QColor hex(const char* text) {
    return QColor(QString::fromLatin1(text));
}

// Object mode measures the points in fractions of the painted shape, so one gradient fits shapes
// of different sizes. The stops are spread evenly: three colours land at 0, 0.5 and 1. A single
// colour goes to 0, which avoids dividing by zero.
QLinearGradient objectLinear(QPointF from, QPointF to, const QList<QColor>& stops) {
    QLinearGradient gradient(from, to);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    for (qsizetype i = 0; i < stops.size(); ++i) {
        gradient.setColorAt(stops.size() == 1 ? 0.0 : double(i) / double(stops.size() - 1),
                            stops[i]);
    }
    return gradient;
}

// Empty means that no override is set and the desktop's setting decides.
std::optional<bool>& reduceMotionOverride() {
    static std::optional<bool> value;
    return value;
}

// The desktop's own switch for animations: GNOME's enable-animations, or KDE's animation speed
// set to instant. Read once; a desktop that says nothing leaves motion on.
bool desktopAnimationsOff() {
    const QString kdeGlobals =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (!kdeGlobals.isEmpty()) {
        const QSettings kde(kdeGlobals, QSettings::IniFormat);
        const QVariant factor = kde.value(QStringLiteral("KDE/AnimationDurationFactor"));
        // The validity check matters: a missing key would also convert to 0 and would wrongly read
        // as animations off.
        if (factor.isValid() && factor.toDouble() == 0.0) {
            return true;
        }
    }
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) {
        return false;
    }
    QProcess query;
    query.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                            QStringLiteral("enable-animations")});
    // A query that cannot start or takes over half a second leaves motion on. The wait blocks the
    // calling thread, hence the short limits.
    if (!query.waitForFinished(500)) {
        query.kill();
        query.waitForFinished(100);
        return false;
    }
    // The output ends in a newline, so it is trimmed before comparing. Other output, even none,
    // leaves motion on.
    return query.readAllStandardOutput().trimmed() == "false";
}

constexpr double PRESSED_SCALE = 0.96;
constexpr int PRESS_MS = 100;

} // namespace

// The value is a light blue, whatever the name suggests. It colours links, content panel borders
// and the focus ring of buttons.
const QColor& Brand::magenta() {
    static const QColor color = hex("#38B6FF");
    return color;
}
// In fact a dark blue, used for selected text and as the last stop of the cancel gradient.
const QColor& Brand::violet() {
    static const QColor color = hex("#006E96");
    return color;
}
// In fact a pale blue: it fills primary buttons, tints secondary ones and colours the wordmark.
const QColor& Brand::lavender() {
    static const QColor color = hex("#7CC5EA");
    return color;
}
const QColor& Brand::cardTint() {
    static const QColor color = hex("#163244");
    return color;
}
const QColor& Brand::coral() {
    static const QColor color = hex("#E04C63");
    return color;
}
const QColor& Brand::tally() {
    static const QColor color = hex("#FF2D2D");
    return color;
}
// Translucent white, so the visible shade depends on what lies behind the text.
const QColor& Brand::supporting() {
    static const QColor color = alpha(Qt::white, 0.65);
    return color;
}
const QColor& Brand::green() {
    static const QColor color = hex("#34C759");
    return color;
}
const QColor& Brand::orange() {
    static const QColor color = hex("#FF9F0A");
    return color;
}
const QColor& Brand::grey() {
    static const QColor color = hex("#8E8E93");
    return color;
}

// Both stops are the same colour, so this paints as a flat fill although callers handle it as a
// gradient.
const QGradient& Brand::primaryGradient() {
    static const QLinearGradient gradient = objectLinear({0, 0}, {1, 0}, {lavender(), lavender()});
    return gradient;
}
const QGradient& Brand::cancelGradient() {
    static const QLinearGradient gradient =
        objectLinear({0, 0}, {1, 1}, {coral(), magenta(), violet()});
    return gradient;
}
const QGradient& Brand::windowBackground() {
    static const QLinearGradient gradient =
        objectLinear({0, 0}, {1, 1}, {hex("#090D11"), hex("#090D11")});
    return gradient;
}
const QGradient& Brand::sheetBackground() {
    static const QRadialGradient gradient = [] {
        // Logical coordinates: centred by the sheet that paints it.
        QRadialGradient radial(QPointF(0, 0), 700);
        radial.setColorAt(0, hex("#11181E"));
        radial.setColorAt(1, hex("#090D11"));
        return radial;
    }();
    return gradient;
}

QColor Brand::alpha(const QColor& color, double opacity) {
    QColor result = color;
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

// Starts from the application font, so the family follows it and just size and weight differ.
QFont Brand::font(int pixelSize, QFont::Weight weight) {
    QFont result = QApplication::font();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

void Brand::apply(QApplication& application) {
    // Fusion draws its controls from the palette, whereas native styles may ignore parts of it.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    const QColor window = hex("#090D11");
    const QColor base = hex("#0F161C");
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, cardTint());
    palette.setColor(QPalette::ToolTipBase, cardTint());
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, alpha(Qt::white, 0.4));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, cardTint());
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, coral());
    palette.setColor(QPalette::Link, magenta());
    palette.setColor(QPalette::Highlight, violet());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, alpha(Qt::white, 0.2));
    palette.setColor(QPalette::Mid, alpha(Qt::white, 0.12));
    palette.setColor(QPalette::Dark, Qt::black);
    palette.setColor(QPalette::Shadow, Qt::black);
    // Setting a role without a group, as above, covers the disabled state too. These dimmed
    // colours must therefore come afterwards, or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, alpha(Qt::white, 0.4));
    }
    application.setPalette(palette);
    QFont base14 = application.font();
    base14.setPixelSize(14);
    application.setFont(base14);
}

// An override wins and keeps the desktop from being asked. Without one the desktop is asked once
// and the answer kept, so a change to its setting is not noticed until the program restarts.
bool Brand::reduceMotion() {
    if (reduceMotionOverride()) {
        return *reduceMotionOverride();
    }
    static const bool desktopSaysOff = desktopAnimationsOff();
    return desktopSaysOff;
}

// Passing no value hands the decision back to the desktop. Buttons look at it when next pressed or
// released; an animation under way runs on.
void Brand::setReduceMotion(std::optional<bool> value) {
    reduceMotionOverride() = value;
}

// This replaces the widget's whole style sheet, so earlier rules set on it are lost. Having no
// selector, the rule also reaches child widgets.
void setTextColor(QWidget& widget, const QColor& color) {
    widget.setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alpha()));
}

QLabel* brandLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Plain text keeps Qt from guessing at rich text, so a message containing <b> shows those
    // characters as typed.
    label->setTextFormat(Qt::PlainText);
    setTextColor(*label, color);
    return label;
}

void paintBrandPanel(QPainter& painter, const QRectF& rect, const BrandPanelLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path. Moving the path in by half a pixel puts the
    // line on whole pixels: an edge at 0 moves to 0.5 and the line covers 0 to 1.
    const QRectF body = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (look.glow.alpha() > 0) {
        // Rings fading outwards stand in for a blurred shadow of the glow colour.
        const int rings = std::max(1, int(look.glowRadius));
        // The rings lie outside the given rectangle, so the caller must leave room for them. With
        // a radius of 9, the innermost ring has 0.9 / 3 = 0.3 of the glow's opacity and the
        // outermost 0.1 / 3, about 0.03.
        for (int ring = rings; ring >= 1; --ring) {
            QColor color = look.glow;
            color.setAlphaF(float(look.glow.alphaF() * (1.0 - double(ring) / (rings + 1)) / 3));
            painter.setPen(QPen(color, 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(body.adjusted(-ring, -ring, ring, ring), look.radius + ring,
                                    look.radius + ring);
        }
    }
    painter.setPen(QPen(look.border, 1.0));
    painter.setBrush(Brand::alpha(Brand::cardTint(), look.tintOpacity));
    painter.drawRoundedRect(body, look.radius, look.radius);
    painter.restore();
}

BrandContentPanel::BrandContentPanel(int padding, double cornerRadius, QWidget* parent)
    : QFrame(parent), radius(cornerRadius) {
    // The margins keep a layout's contents clear of the painted border.
    setContentsMargins(padding, padding, padding, padding);
}

void BrandContentPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Brand::alpha(Brand::magenta(), 0.3), 1.0));
    painter.setBrush(Brand::alpha(Qt::black, 0.4));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Pressing shrinks the drawing to PRESSED_SCALE and releasing brings it back. Only the painting is
// scaled; the widget's geometry, and so the area that takes clicks, stays the same.
BrandButton::BrandButton(const QString& text, ButtonStyle style, QWidget* parent)
    : QPushButton(text, parent), buttonStyle(style), animation(new QVariantAnimation(this)) {
    setFont(
        Brand::font(14, style == ButtonStyle::PrimaryGradient || style == ButtonStyle::Destructive
                            ? QFont::Bold
                            : QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    animation->setDuration(PRESS_MS);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale = value.toDouble();
        update();
    });
    connect(this, &QPushButton::pressed, this, [this] { animateTo(PRESSED_SCALE); });
    connect(this, &QPushButton::released, this, [this] { animateTo(1.0); });
}

// Starts from the current scale, so a quick release at 0.98 grows from there to 1.0 without a
// jump. A disabled button, or one under reduced motion, goes straight to full size, even on a
// press.
void BrandButton::animateTo(double target) {
    animation->stop();
    if (!isEnabled() || Brand::reduceMotion()) {
        scale = 1.0;
        update();
        return;
    }
    animation->setStartValue(scale);
    animation->setEndValue(target);
    animation->start();
}

QSize BrandButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The text gets 18 pixels on either side, and an icon adds 22: its 16 plus a gap of 6. A text
    // 60 wide with an icon asks for 60 + 36 + 22 = 118. These numbers must match those in
    // paintEvent.
    return {metrics.horizontalAdvance(text()) + 2 * 18 + (icon().isNull() ? 0 : 22), 44};
}

QSize BrandButton::minimumSizeHint() const {
    // The same as the preferred size, so layouts do not squeeze the button until its text is cut.
    return sizeHint();
}

void BrandButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    if (scale != 1.0) {
        const QPointF centre = QRectF(rect()).center();
        // Scaling works from the origin, so the centre is moved there and back again; otherwise
        // the button would shrink towards its top left corner.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    QColor label;
    QBrush fill;
    QPen border = Qt::NoPen;
    switch (buttonStyle) {
    case ButtonStyle::PrimaryGradient:
        label = enabled ? hex("#08131B") : Brand::alpha(Qt::white, 0.65);
        fill =
            enabled ? QBrush(Brand::primaryGradient()) : QBrush(Brand::alpha(Brand::grey(), 0.35));
        break;
    case ButtonStyle::Secondary:
        label = Brand::alpha(Qt::white, enabled ? 0.95 : 0.4);
        fill = Brand::alpha(Brand::lavender(), enabled ? 0.18 : 0.08);
        border = QPen(Brand::alpha(Brand::lavender(), enabled ? 0.55 : 0.2), 1.0);
        break;
    case ButtonStyle::Destructive:
        label = Brand::alpha(Brand::coral(), enabled ? 1.0 : 0.4);
        fill = Brand::alpha(Brand::coral(), enabled ? 0.16 : 0.06);
        border = QPen(Brand::alpha(Brand::coral(), enabled ? 0.7 : 0.25), 1.0);
        break;
    case ButtonStyle::Cancel:
        label = Brand::alpha(Qt::white, enabled ? 0.95 : 0.4);
        fill = Brand::alpha(Qt::black, 0.4);
        border = QPen(QBrush(Brand::cancelGradient()), 1.5);
        break;
    }
    // Half the pen's width keeps the whole border inside the widget: the 1.5 pen of the cancel
    // style moves the body in by 0.75.
    const double inset = border.style() == Qt::NoPen ? 0.0 : border.widthF() / 2;
    const QRectF body = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(border);
    painter.setBrush(fill);
    painter.drawRoundedRect(body, 10, 10);
    if (hasFocus()) {
        painter.setPen(QPen(Brand::alpha(Brand::magenta(), 0.9), 2.0));
        painter.setBrush(Qt::NoBrush);
        // The ring sits 1.5 inside the body, so its corner radius drops from 10 to 8.5 to stay
        // parallel with the outer corner.
        painter.drawRoundedRect(body.adjusted(1.5, 1.5, -1.5, -1.5), 8.5, 8.5);
    }
    QRectF textArea = body.adjusted(18, 0, -18, 0);
    if (!icon().isNull()) {
        const QSize size(16, 16);
        const QFontMetrics metrics(font());
        // Icon, gap and text are centred as one group. With a text 60 wide the group is 82, so the
        // icon starts 41 left of the centre and the text 22 further right.
        const double total = size.width() + 6 + metrics.horizontalAdvance(text());
        const double left = body.center().x() - total / 2;
        icon().paint(&painter, QRect(QPoint(int(left), int(body.center().y() - 8)), size));
        textArea = QRectF(left + size.width() + 6, body.top(), total, body.height());
        painter.setPen(label);
        painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    painter.setPen(label);
    painter.drawText(textArea, Qt::AlignCenter, text());
}

// Loaded at the first call and kept, even when nothing was found. The application object must
// exist by then, since the search uses the program's folder.
const QImage& BrandWordmark::image() {
    static const QImage picture = load(candidates());
    return picture;
}

QImage BrandWordmark::load(const QStringList& candidates) {
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path)) {
            QImage picture(path);
            // A file that exists but cannot be decoded is passed over and the search goes on. The
            // result is a null image when no candidate loads.
            if (!picture.isNull()) {
                return picture;
            }
        }
    }
    return {};
}

// The order is the priority: built-in resources, then folders beside the program, the data folders
// of the desktop, and last the source folder if the build defines one. In each folder the plain
// location comes before Brands.
QStringList BrandWordmark::candidates() {
    const QString name = QStringLiteral("zurovevadazor35");
    QStringList paths{QStringLiteral(":/") + name, QStringLiteral(":/Brands/") + name,
                      QStringLiteral(":/") + name + QStringLiteral(".png")};
    QStringList folders;
    const QString programDir = QCoreApplication::applicationDirPath();
    folders << programDir + QStringLiteral("/resources")
            << programDir + QStringLiteral("/../share/ambertide");
    folders << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                         QStringLiteral("ambertide"),
                                         QStandardPaths::LocateDirectory);
#ifdef AMBERTIDE_SOURCE_RESOURCES_DIR
    folders << QStringLiteral(AMBERTIDE_SOURCE_RESOURCES_DIR);
#endif
    for (const QString& folder : folders) {
        paths << folder + QStringLiteral("/") + name + QStringLiteral(".png")
              << folder + QStringLiteral("/Brands/") + name + QStringLiteral(".png");
    }
    return paths;
}

BrandWordmarkView::BrandWordmarkView(int maxHeight, int maxWidth, QWidget* parent,
                                     const QImage& picture)
    : QWidget(parent) {
    setObjectName(QStringLiteral("wordmark"));
    setAccessibleName(QStringLiteral("Ambertide"));
    if (!picture.isNull()) {
        // A template picture: only its shape counts, drawn in lavender.
        tinted = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&tinted);
        // SourceIn keeps the picture's opacity and takes the colour from the fill: a half
        // transparent pixel becomes half transparent lavender. That needs the alpha channel of the
        // format chosen above.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), Brand::lavender());
        painter.end();
        // The picture keeps its proportions inside the limits: 400 by 100 with at most 200 by 40
        // becomes 160 by 40.
        fitted = tinted.size().scaled(maxWidth, maxHeight, Qt::KeepAspectRatio);
    }
    setFixedSize(fitted);
}

QSize BrandWordmarkView::sizeHint() const {
    return fitted;
}

void BrandWordmarkView::paintEvent(QPaintEvent*) {
    if (tinted.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is kept at full size and scaled while painting, so high-density screens can use
    // its extra detail.
    painter.drawImage(QRect(QPoint(0, 0), fitted), tinted);
}

} // namespace ambertide
