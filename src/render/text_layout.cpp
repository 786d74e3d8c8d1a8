#include "render/text_layout.hpp"

#include "render/emoji_glyphs.hpp"
#include "render/font_provider.hpp"
#include "render/text_layers.hpp"

#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>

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
struct Paragraph {
    std::unique_ptr<QTextLayout> layout;
    TextExtent extent;
    detail::EmojiText emoji;
    double pointSize = 0;
};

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
    return p;
}

QImage transparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        throw std::runtime_error("Could not create a text image");
    }
    image.setDotsPerMeterX(DOTS_PER_METER_72DPI);
    image.setDotsPerMeterY(DOTS_PER_METER_72DPI);
    image.fill(Qt::transparent);
    return image;
}

bool fitsQuarter(const std::string& text, int size, int wq, int hq) {
    const auto e = typeset(text, size, wq).extent;
    return e.width <= wq + 0.5 && e.height <= hq + 0.5;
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

} // namespace

TextExtent layoutExtent(const std::string& text, double fontPx, double wrapWidth) {
    return typeset(text, fontPx, wrapWidth).extent;
}

QImage drawGlyphs(const std::string& text, double fontPx, double wrapWidth) {
    const Paragraph p = typeset(text, fontPx, wrapWidth);
    QImage image = transparentImage(std::max(static_cast<int>(std::ceil(p.extent.width)), 1),
                                    std::max(static_cast<int>(std::ceil(p.extent.height)) + 2, 1));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);
    const QPointF origin(-p.extent.minX, -p.extent.top);
    p.layout->draw(&painter, origin);
    detail::drawEmoji(painter, *p.layout, p.emoji, p.pointSize, origin);
    painter.end();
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
    const auto& text = candidates[best];
    TextExtent extent = layoutExtent(text, SIZE_STEP * index, box.width);
    while (!(extent.width <= box.width && extent.height <= box.height) && index >= SHRINK_FLOOR) {
        index = static_cast<int>(std::floor(SHRINK * index));
        extent = layoutExtent(text, SIZE_STEP * index, box.width);
    }
    return TextFit{text, index, extent};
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
    return layers;
}

} // namespace detail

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
