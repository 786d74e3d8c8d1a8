#include "render/text_layers.hpp"

#include "render/parallel_bands.hpp"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace ambertide::detail {

namespace {

// 72 dots per inch, as the glyph images are made.
constexpr int DOTS_PER_METER_72DPI = 2835;
constexpr std::size_t PIXELS_PER_BAND = 1 << 20;

unsigned over(unsigned top, unsigned below) {
    return top + (below * (255 - top) + 127) / 255;
}

// The alpha bytes of 32-bit premultiplied pixels, read in place.
MaskView alphaView(const QImage& image) {
    constexpr int ALPHA_BYTE = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;
    return {image.constBits() + ALPHA_BYTE, image.width(), image.height(), image.bytesPerLine(), 4};
}

// One row of a placed mask as seen from a layer row: the mask's bytes for layer columns
// [begin, end), where mask column 0 is layer column `origin`.
struct MaskRow {
    const std::uint8_t* bytes = nullptr;
    int origin = 0;
    int begin = 0;
    int end = 0;
};

// Row `y` of `placed` shifted by (dx, dy), limited to the layer columns [clipLeft, clipRight).
MaskRow maskRow(const PlacedMask& placed, int y, int dx, int dy, int clipLeft, int clipRight) {
    const int my = y - dy - placed.top;
    if (my < 0 || my >= placed.mask.height) {
        return {};
    }
    MaskRow row;
    row.bytes = placed.mask.pixels.data() + static_cast<std::size_t>(my) * placed.mask.width;
    row.origin = placed.left + dx;
    row.begin = std::max(row.origin, clipLeft);
    row.end = std::min(row.origin + placed.mask.width, clipRight);
    return row;
}

// x (premultiplied) times a / 255 per channel, rounded as Qt's raster painter does.
QRgb byteMul(QRgb x, unsigned a) {
    QRgb t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

// Source-over of premultiplied pixels, as Qt's raster painter blends them.
QRgb sourceOver(QRgb source, QRgb dest) {
    if (source >= 0xff000000u) {
        return source;
    }
    return source == 0 ? dest : source + byteMul(dest, qAlpha(~source));
}

} // namespace

TextLayers outlinedLayers(QImage glyphs, int pad, int r, TextOutline outline) {
    TextLayers layers;
    layers.pad = pad;
    layers.width = glyphs.width() + 2 * pad;
    layers.height = glyphs.height() + 2 * pad;
    layers.glyphs = std::move(glyphs);
    if (outline == TextOutline::None) {
        return layers;
    }
    static const ByteMap RIM = saturationMap(20);
    static const ByteMap SPREAD = saturationMap(12);
    static const ByteMap FADE = saturationMap(0.75);
    const bool stroke = outline == TextOutline::Stroke;
    // The stroke's blur and the shadow's first blur share a sigma with `stroke`: blurred once,
    // written out as the rim and as the shadow's input.
    const ByteMap* firstMaps[] = {&SPREAD, &RIM};
    auto first =
        tentBlurPlaced(alphaView(layers.glyphs), pad, pad, std::max((stroke ? 0.5 : 0.25) * r, 0.5),
                       std::span(firstMaps, stroke ? 2 : 1));
    const ByteMap* secondMaps[] = {&FADE};
    const PlacedMask& spread = first[0];
    layers.shadow = std::move(tentBlurPlaced(viewOf(spread.mask), spread.left, spread.top,
                                             std::max(1.4 * r, 0.5), secondMaps)[0]);
    if (stroke) {
        layers.rim = std::move(first[1]);
    }
    layers.dx = static_cast<int>(std::lround(0.6 * r));
    layers.dy = static_cast<int>(std::lround(0.9 * r));
    return layers;
}

void composeRow(const TextLayers& layers, int y, int x0, int x1, QRgb* out) {
    // Three passes over the row, each only where its layer lies: the shadow's alpha, the rim
    // over it, the glyphs over both. Black layers only add alpha.
    const auto at = [out, x0](int x) -> QRgb& { return out[x - x0]; };
    // The shadow is drawn where its unshifted place lies inside the layer.
    const MaskRow shadow =
        layers.shadow && y - layers.dy >= 0 && y - layers.dy < layers.height
            ? maskRow(*layers.shadow, y, layers.dx, layers.dy, layers.dx, layers.width + layers.dx)
            : MaskRow{};
    const int s0 = std::clamp(shadow.begin, x0, x1);
    const int s1 = std::clamp(shadow.end, s0, x1);
    std::fill(out, out + (s0 - x0), QRgb{0});
    for (int x = s0; x < s1; ++x) {
        at(x) = static_cast<QRgb>(shadow.bytes[x - shadow.origin]) << 24;
    }
    std::fill(out + (s1 - x0), out + (x1 - x0), QRgb{0});
    if (layers.rim) {
        const MaskRow rim = maskRow(*layers.rim, y, 0, 0, 0, layers.width);
        const int r1 = std::min(rim.end, x1);
        for (int x = std::max(rim.begin, x0); x < r1; ++x) {
            const unsigned value = rim.bytes[x - rim.origin];
            if (value != 0) {
                at(x) = over(value, at(x) >> 24) << 24;
            }
        }
    }
    const QImage& glyphs = layers.glyphs;
    const int gy = y - layers.pad;
    if (gy < 0 || gy >= glyphs.height()) {
        return;
    }
    const auto* glyphRow = reinterpret_cast<const QRgb*>(glyphs.constScanLine(gy));
    const int g1 = std::min(layers.pad + glyphs.width(), x1);
    for (int x = std::max(layers.pad, x0); x < g1; ++x) {
        const QRgb glyph = glyphRow[x - layers.pad];
        const unsigned ga = qAlpha(glyph);
        if (ga == 255) {
            at(x) = glyph;
        } else if (ga != 0) {
            at(x) = (glyph & 0x00FFFFFFu) | (over(ga, at(x) >> 24) << 24);
        }
    }
}

void drawComposed(const TextLayers& layers, QImage& canvas) {
    const int x0 = std::clamp(layers.left, 0, canvas.width());
    const int x1 = std::clamp(layers.left + layers.width, x0, canvas.width());
    const int y0 = std::clamp(layers.top, 0, canvas.height());
    const int y1 = std::clamp(layers.top + layers.height, y0, canvas.height());
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    uchar* bits = canvas.bits();
    const auto rowBytes = static_cast<std::size_t>(canvas.bytesPerLine());
    const auto pixels = static_cast<std::size_t>(x1 - x0) * (y1 - y0);
    forEachBand(y1 - y0, bandCount(pixels, PIXELS_PER_BAND, y1 - y0), [&](int b0, int b1) {
        std::vector<QRgb> composed(static_cast<std::size_t>(x1 - x0));
        for (int y = y0 + b0; y < y0 + b1; ++y) {
            composeRow(layers, y - layers.top, x0 - layers.left, x1 - layers.left, composed.data());
            auto* row = reinterpret_cast<QRgb*>(bits + y * rowBytes) + x0;
            for (std::size_t i = 0; i < composed.size(); ++i) {
                row[i] = sourceOver(composed[i], row[i]);
            }
        }
    });
}

QImage composedImage(const TextLayers& layers) {
    QImage image(layers.width, layers.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        throw std::runtime_error("Could not create a text image");
    }
    image.setDotsPerMeterX(DOTS_PER_METER_72DPI);
    image.setDotsPerMeterY(DOTS_PER_METER_72DPI);
    // Rows are found from the bits taken once: bands must not detach the image at once.
    uchar* bits = image.bits();
    const auto rowBytes = static_cast<std::size_t>(image.bytesPerLine());
    const auto pixels = static_cast<std::size_t>(layers.width) * layers.height;
    forEachBand(layers.height, bandCount(pixels, PIXELS_PER_BAND, layers.height),
                [&](int y0, int y1) {
                    for (int y = y0; y < y1; ++y) {
                        composeRow(layers, y, 0, layers.width,
                                   reinterpret_cast<QRgb*>(bits + y * rowBytes));
                    }
                });
    return image;
}

} // namespace ambertide::detail
