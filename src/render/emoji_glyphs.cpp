#include "render/emoji_glyphs.hpp"

#include "render/font_provider.hpp"

#include <QPainter>
#include <QTextCharFormat>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unicode/uchar.h>

namespace ambertide::detail {

namespace {

// Any letter the fallback face has; it is never seen. Zero-width spaces around it let lines break
// beside an emoji, as they may beside ideographs.
constexpr char16_t STAND_IN = u'M';
constexpr char16_t BREAK = u'\u200B';
// Emoji are measured once at this size; bitmap emoji scale in proportion.
constexpr double REFERENCE_SIZE = 100;
// At 72 dots per inch a point is a pixel, so point sizes and measured widths share one unit.
constexpr int DOTS_PER_METER_72DPI = 2835;
constexpr int MAX_STRETCH = 4000;

// A heart U+2764 alone stays text and becomes an emoji with U+FE0F after it. U+20E3 sets both
// flags, as a keycap's base is a plain digit or sign; flags are not pictographic and count as a
// pair of regional indicators.
bool isEmoji(const QString& cluster) {
    bool pictographic = false;
    bool presentation = false;
    int regional = 0;
    for (const char32_t c : cluster.toUcs4()) {
        const auto code = static_cast<UChar32>(c);
        if (c == 0xFE0F || c == 0x20E3 || u_hasBinaryProperty(code, UCHAR_EMOJI_PRESENTATION)) {
            presentation = true;
        }
        if (c == 0x20E3 || u_hasBinaryProperty(code, UCHAR_EXTENDED_PICTOGRAPHIC)) {
            pictographic = true;
        }
        regional += u_hasBinaryProperty(code, UCHAR_REGIONAL_INDICATOR) ? 1 : 0;
    }
    return (pictographic && presentation) || regional == 2;
}

struct Measure {
    double advance = 0; // at REFERENCE_SIZE
    double ascent = 0;
    double descent = 0;
};

QImage device72() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(DOTS_PER_METER_72DPI);
    image.setDotsPerMeterY(DOTS_PER_METER_72DPI);
    return image;
}

// The emoji typeset alone, as Qt sets it in the card face with its own fallback.
std::unique_ptr<QTextLayout> typesetAlone(const QString& cluster, double pointSize,
                                          const QImage& device) {
    QFont font = FontProvider::shared().font();
    font.setPointSizeF(pointSize);
    auto layout = std::make_unique<QTextLayout>(cluster, font, &device);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLeadingIncluded(false);
    // Wide enough that the cluster stays on one line, the only one callers read.
    line.setLineWidth(1e6);
    layout->endLayout();
    return layout;
}

Measure measure(const QString& cluster) {
    static std::mutex lock;
    static std::map<QString, Measure> measured;
    // Held while typesetting, so each cluster is measured once. FontProvider takes its own lock
    // inside this one and never calls back here.
    std::lock_guard hold(lock);
    const auto found = measured.find(cluster);
    if (found != measured.end()) {
        return found->second;
    }
    const QImage device = device72();
    const auto layout = typesetAlone(cluster, REFERENCE_SIZE, device);
    const QTextLine line = layout->lineAt(0);
    const Measure m{line.naturalTextWidth(), line.ascent(), line.descent()};
    measured.emplace(cluster, m);
    return m;
}

QImage drawnAlone(const QString& cluster, double pointSize) {
    const Measure m = measure(cluster);
    const double scale = pointSize / REFERENCE_SIZE;
    // An advance of 117 at size 40 is 46.8, so the image is 47 + 1 pixels wide; the spare pixel
    // leaves room for antialiased edges.
    QImage image(std::max(1, static_cast<int>(std::ceil(m.advance * scale)) + 1),
                 std::max(1, static_cast<int>(std::ceil((m.ascent + m.descent) * scale)) + 1),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(DOTS_PER_METER_72DPI);
    image.setDotsPerMeterY(DOTS_PER_METER_72DPI);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    const auto layout = typesetAlone(cluster, pointSize, image);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::white);
    // Puts the baseline at the scaled reference ascent, the same offset drawEmoji subtracts, even
    // where the ascent at this size differs slightly.
    layout->draw(&painter, QPointF(0, m.ascent * scale - layout->lineAt(0).ascent()));
    return image;
}

} // namespace

EmojiText withEmojiStandIns(const QString& text) {
    EmojiText out;
    for (const auto& [start, length] : graphemeClusters(text)) {
        const QString cluster = text.mid(start, length);
        if (!isEmoji(cluster)) {
            out.text += cluster;
            continue;
        }
        out.text += QChar(BREAK);
        out.places.push_back({static_cast<int>(out.text.size()), cluster});
        out.text += QChar(STAND_IN);
        out.text += QChar(BREAK);
    }
    return out;
}

QList<QTextLayout::FormatRange> standInFormats(const EmojiText& text, double pointSize) {
    QList<QTextLayout::FormatRange> formats;
    QFont font = FontProvider::shared().fallbackFont();
    font.setPointSizeF(pointSize);
    const QImage device = device72();
    // Measured on the same 72 dpi device as the emoji, otherwise the ratio below would mix two
    // resolutions.
    const double standIn = QFontMetricsF(font, &device).horizontalAdvance(QChar(STAND_IN));
    for (const auto& place : text.places) {
        // Stretched to the emoji's advance: letter spacing set through a format is not applied.
        QFont stretched = font;
        const double advance = measure(place.cluster).advance * pointSize / REFERENCE_SIZE;
        // In percent: an emoji 46.8 wide over a letter 33 wide gives 142. The lower bound matters
        // because 0 is QFont's AnyStretch, not a width.
        stretched.setStretch(
            std::clamp(static_cast<int>(std::lround(100 * advance / standIn)), 1, MAX_STRETCH));
        QTextCharFormat format;
        format.setFont(stretched);
        format.setForeground(Qt::transparent);
        formats.append({place.position, 1, format});
    }
    return formats;
}

void drawEmoji(QPainter& painter, const QTextLayout& layout, const EmojiText& text,
               double pointSize, QPointF origin) {
    // Keyed by cluster alone, since one call draws at one size.
    std::map<QString, QImage> drawn;
    const double scale = pointSize / REFERENCE_SIZE;
    for (const auto& place : text.places) {
        const QTextLine line = layout.lineForTextPosition(place.position);
        // A position that lies in no line of the layout has nowhere to be drawn.
        if (!line.isValid()) {
            continue;
        }
        auto image = drawn.find(place.cluster);
        if (image == drawn.end()) {
            image = drawn.emplace(place.cluster, drawnAlone(place.cluster, pointSize)).first;
        }
        const double x = line.cursorToX(place.position);
        // With origin 10, line y 50 and ascent 40 the baseline is at 100; an emoji ascent of 38
        // puts the image's top at 62.
        const double baseline = line.y() + line.ascent();
        // Whole pixels: the emoji is copied as drawn, not resampled.
        painter.drawImage(
            QPoint(static_cast<int>(std::lround(origin.x() + x)),
                   static_cast<int>(
                       std::lround(origin.y() + baseline - measure(place.cluster).ascent * scale))),
            image->second);
    }
}

} // namespace ambertide::detail
