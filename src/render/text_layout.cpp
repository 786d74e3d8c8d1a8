#include "render/text_layout.hpp"

#include "render/emoji_glyphs.hpp"
#include "render/font_provider.hpp"
#include "render/large_image.hpp"
#include "render/parallel_bands.hpp"
#include "render/text_layers.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace ambertide {

namespace {

constexpr double SIZE_STEP = 0.144;
constexpr double QUARTER = 0.25;
constexpr int MAX_QUARTER_SIZE = 512;
constexpr int MIN_QUARTER_SIZE = 2;
constexpr double PREFERENCE = 1.04;
constexpr int SHRINK_FLOOR = 20;
constexpr double SHRINK = 0.97;
constexpr double LAYOUT_HEIGHT = 1'000'000;
// 72 dots per inch, so that a font's point size is its pixel size.
constexpr int DOTS_PER_METER_72DPI = 2835;
// Filling glyph outlines is worth a second thread from a million pixels of glyph image on; each
// further thread first loads the faces again, one thread after the other.
constexpr std::size_t GLYPH_PIXELS_PER_BAND = 1 << 20;
constexpr int MAX_GLYPH_BANDS = 2;

long roundHalfAway(double v) {
    return std::lround(v);
}

const QImage& metricsDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(DOTS_PER_METER_72DPI);
        image.setDotsPerMeterY(DOTS_PER_METER_72DPI);
        return image;
    }();
    return device;
}

// Letters the card face lacks are set in the heavy fallback face, not the system's regular one.
// The measure and the drawing share this, so the fitted size holds for what is drawn.
QList<QTextLayout::FormatRange> fallbackFormats(const QString& text, double pointSize) {
    QList<QTextLayout::FormatRange> formats;
    const auto spans = FontProvider::shared().spansNeedingFallback(text);
    if (spans.empty()) {
        return formats;
    }
    QFont font = FontProvider::shared().fallbackFont();
    font.setPointSizeF(pointSize);
    QTextCharFormat format;
    format.setFont(font);
    for (const auto& span : spans) {
        formats.append({span.start, span.length, format});
    }
    return formats;
}

// The paragraph in the card face at `fontPx`, centred, laid out `wrapWidth` wide from the top.
// `wordsWhole`: every line begins where the text may break, none inside a word.
struct Paragraph {
    std::unique_ptr<QTextLayout> layout;
    TextExtent extent;
    detail::EmojiText emoji;
    double pointSize = 0;
    bool wordsWhole = true;
};

std::u16string_view utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// The typesetter breaks a line inside a word when no break opportunity is left on it (it has to
// when one word is wider than the line); the rules of the text say where a break may fall.
bool wordsKeptWhole(const QTextLayout& layout) {
    std::vector<int> starts;
    for (int i = 1; i < layout.lineCount(); ++i) {
        starts.push_back(layout.lineAt(i).textStart());
    }
    return starts.empty() || lineBreaksAllowed(utf16(layout.text()), starts);
}

Paragraph typeset(const std::string& text, double fontPx, double wrapWidth) {
    QFont font = FontProvider::shared().font();
    font.setPointSizeF(std::max(fontPx, 0.01));
    QString qtext = QString::fromStdString(text);
    qtext.replace(QLatin1Char('\n'), QChar::LineSeparator);
    detail::EmojiText emoji = detail::withEmojiStandIns(qtext);
    Paragraph p{std::make_unique<QTextLayout>(emoji.text, font, &metricsDevice()),
                {},
                std::move(emoji),
                font.pointSizeF()};
    auto formats = fallbackFormats(p.emoji.text, p.pointSize);
    formats.append(detail::standInFormats(p.emoji, p.pointSize));
    p.layout->setFormats(formats);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.layout->setTextOption(option);
    const double width = std::max(wrapWidth, 1.0);
    double y = 0;
    p.layout->beginLayout();
    for (QTextLine line = p.layout->createLine(); line.isValid(); line = p.layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (y > LAYOUT_HEIGHT) {
            break;
        }
    }
    p.layout->endLayout();
    const int count = p.layout->lineCount();
    if (count == 0) {
        return p;
    }
    double widest = 0;
    double minX = 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine line = p.layout->lineAt(i);
        const double x = line.naturalTextRect().x();
        widest = std::max(widest, static_cast<double>(line.naturalTextWidth()));
        minX = i == 0 ? x : std::min(minX, x);
    }
    const QTextLine first = p.layout->lineAt(0);
    const QTextLine last = p.layout->lineAt(count - 1);
    const double top = first.y();
    const double bottom = last.y() + last.ascent() + last.descent() + std::max(last.leading(), 0.0);
    p.extent = {widest, bottom - top, minX, top};
    p.wordsWhole = wordsKeptWhole(*p.layout);
    return p;
}

// A size fits when the block stays within the box and no word is broken to make it.
bool fitsQuarter(const std::string& text, int size, int wq, int hq) {
    const Paragraph p = typeset(text, size, wq);
    return p.extent.width <= wq + 0.5 && p.extent.height <= hq + 0.5 && p.wordsWhole;
}

bool fitsFull(const Paragraph& p, const Box& box) {
    return p.extent.width <= box.width && p.extent.height <= box.height && p.wordsWhole;
}

int quarterSize(const std::string& text, int wq, int hq) {
    if (fitsQuarter(text, MAX_QUARTER_SIZE, wq, hq)) {
        return MAX_QUARTER_SIZE;
    }
    int lo = MIN_QUARTER_SIZE;
    int hi = MAX_QUARTER_SIZE;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fitsQuarter(text, mid, wq, hq)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

// Where a typeset line's glyphs may put ink, in layout coordinates: its box and its glyphs'
// bounds, widened by a margin for antialiasing and for bounds that fonts state tightly.
QRectF inkReach(const QTextLine& line, double fontPx) {
    QRectF reach(0, line.y(), 1, line.height());
    for (const auto& run : line.glyphRuns()) {
        reach = reach.united(run.boundingRect());
    }
    const double margin = 2 + 0.1 * fontPx;
    return reach.adjusted(-margin, -margin, margin, margin);
}

// The card face's cap height at `fontPx`, in whole pixels.
int capHeight(double fontPx) {
    QFont font = FontProvider::shared().font();
    font.setPointSizeF(fontPx);
    return static_cast<int>(roundHalfAway(QFontMetricsF(font, &metricsDevice()).capHeight()));
}

} // namespace

TextExtent layoutExtent(const std::string& text, double fontPx, double wrapWidth) {
    return typeset(text, fontPx, wrapWidth).extent;
}

QImage drawGlyphs(const std::string& text, double fontPx, double wrapWidth) {
    const Paragraph p = typeset(text, fontPx, wrapWidth);
    const int width = std::max(static_cast<int>(std::ceil(p.extent.width)), 1);
    const int height = std::max(static_cast<int>(std::ceil(p.extent.height)) + 2, 1);
    QImage image = largeImage(width, height);
    image.setDotsPerMeterX(DOTS_PER_METER_72DPI);
    image.setDotsPerMeterY(DOTS_PER_METER_72DPI);
    // Bands of rows are filled side by side, each by a painter of its own clipped to its rows,
    // in the image's own coordinates: every pixel gets the coverage one painter would give it.
    // A band draws, in order, the lines whose glyphs reach it. Text objects are not shared
    // between threads: other bands typeset the paragraph again. Emoji are drawn once per text,
    // so a text with emoji is drawn in one band.
    uchar* bits = image.bits();
    const auto rowBytes = static_cast<std::size_t>(image.bytesPerLine());
    const auto pixels = static_cast<std::size_t>(width) * height;
    const int bands = p.emoji.places.empty()
                          ? bandCount(pixels, GLYPH_PIXELS_PER_BAND, height, MAX_GLYPH_BANDS)
                          : 1;
    const QPointF origin(-p.extent.minX, -p.extent.top);
    forEachBand(height, bands, [&](int y0, int y1) {
        std::memset(bits + y0 * rowBytes, 0, (y1 - y0) * rowBytes);
        // The rows from the top down to the band's end; the clip keeps the painter in the band.
        QImage rows(bits, width, y1, static_cast<qsizetype>(rowBytes),
                    QImage::Format_ARGB32_Premultiplied);
        rows.setDotsPerMeterX(DOTS_PER_METER_72DPI);
        rows.setDotsPerMeterY(DOTS_PER_METER_72DPI);
        const Paragraph own = y0 == 0 ? Paragraph{} : typeset(text, fontPx, wrapWidth);
        const Paragraph& drawn = y0 == 0 ? p : own;
        QPainter painter(&rows);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::white);
        if (bands == 1) {
            drawn.layout->draw(&painter, origin);
            detail::drawEmoji(painter, *drawn.layout, drawn.emoji, drawn.pointSize, origin);
            return;
        }
        painter.setClipRect(QRect(0, y0, width, y1 - y0));
        const QRectF band(0, y0 - origin.y(), width, y1 - y0);
        for (int i = 0; i < drawn.layout->lineCount(); ++i) {
            const QTextLine line = drawn.layout->lineAt(i);
            if (inkReach(line, fontPx).intersects(band)) {
                line.draw(&painter, origin);
            }
        }
    });
    return image;
}

namespace detail {

QList<QGlyphRun> glyphRuns(const std::string& text, double fontPx, double wrapWidth) {
    return typeset(text, fontPx, wrapWidth).layout->glyphRuns();
}

bool beatsBest(double score, double bestScore) {
    return score > PREFERENCE * bestScore;
}

std::optional<TextFit> fitText(const std::string& message, const Box& box) {
    if (box.width < 1 || box.height < 1 || cardText(message).empty()) {
        return std::nullopt;
    }
    const auto candidates = lineLayoutCandidates(message);
    const int wq = std::max(static_cast<int>(std::floor(box.width * QUARTER)), 1);
    const int hq = std::max(static_cast<int>(std::floor(box.height * QUARTER)), 1);
    std::size_t best = 0;
    double bestScore = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double score = quarterSize(candidates[i], wq, hq) * 4 / SIZE_STEP;
        if (i == 0 || beatsBest(score, bestScore)) {
            best = i;
            bestScore = score;
        }
    }
    int index = static_cast<int>(std::floor(bestScore));
    if (index < 2) {
        return std::nullopt;
    }
    // Full-size metrics differ from quarter-size ones by rounding: a word that just fitted its
    // line there may be broken here. Only a word too wide at the smallest size stays broken.
    const auto& text = candidates[best];
    Paragraph p = typeset(text, SIZE_STEP * index, box.width);
    while (!fitsFull(p, box) && index >= SHRINK_FLOOR) {
        index = static_cast<int>(std::floor(SHRINK * index));
        p = typeset(text, SIZE_STEP * index, box.width);
    }
    return TextFit{text, index, p.extent};
}

std::vector<std::string> typesetLines(const std::string& text, double fontPx, double wrapWidth) {
    const Paragraph p = typeset(text, fontPx, wrapWidth);
    std::vector<std::string> lines;
    for (int i = 0; i < p.layout->lineCount(); ++i) {
        const QTextLine line = p.layout->lineAt(i);
        lines.push_back(
            p.layout->text().mid(line.textStart(), line.textLength()).trimmed().toStdString());
    }
    return lines;
}

std::optional<TextLayers> textLayers(const std::string& message, const Box& box,
                                     const CardStyle& style) {
    const auto fit = fitText(message, box);
    if (!fit) {
        return std::nullopt;
    }
    const double fontPx = SIZE_STEP * fit->sizeIndex;
    QImage glyphs = drawGlyphs(fit->text, fontPx, box.width);
    const double w = fit->extent.width;
    const double h = fit->extent.height;
    const int r = std::max(static_cast<int>(roundHalfAway(std::max(fontPx, 10.0) * 0.085)), 2);
    const int pad = style.textOutline != TextOutline::None ? 4 * r : 0;
    TextLayers layers = outlinedLayers(std::move(glyphs), pad, r, style.textOutline);
    layers.left = static_cast<int>(roundHalfAway(box.x + (box.width - w) / 2)) - pad;
    layers.top = static_cast<int>(roundHalfAway(box.y + (box.height - h) / 2)) - pad;
    layers.letterHeight = capHeight(fontPx);
    return layers;
}

} // namespace detail

int letterHeight(const std::string& message, const Box& box) {
    const auto fit = detail::fitText(message, box);
    return fit ? capHeight(SIZE_STEP * fit->sizeIndex) : 0;
}

std::optional<TextLayer> renderText(const std::string& message, const Box& box,
                                    const CardStyle& style) {
    auto layers = detail::textLayers(message, box, style);
    if (!layers) {
        return std::nullopt;
    }
    if (style.textOutline == TextOutline::None) {
        return TextLayer{std::move(layers->glyphs), layers->left, layers->top};
    }
    return TextLayer{detail::composedImage(*layers), layers->left, layers->top};
}

} // namespace ambertide
