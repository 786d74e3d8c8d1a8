/*
 * Paints the pixels of the wall card, the screen card and their thumbnails. Both card functions
 * lay out the text before they ask for the photo, since that request may block until a decode is
 * finished. With a photo, a transparent canvas is built up from back to front, and the text comes
 * last. Without one, the text is composed straight into a new image with no painter involved.
 */
#include "render/card_drawing.hpp"

#include "render/card_files.hpp"
#include "render/card_geometry.hpp"
#include "render/image_io_utils.hpp"
#include "render/large_image.hpp"
#include "render/parallel_bands.hpp"
#include "render/text_layout.hpp"
#include "render/tile_layout.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace ambertide::detail {

namespace {

constexpr double WALL_PHOTO_DIM = 0.32;
constexpr std::size_t CARD_PIXELS_PER_BAND = 1 << 20;

QImage cardImage(int width, int height) {
    try {
        return largeImage(width, height);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("Could not create a card image");
    }
}

QImage transparentCanvas(int width, int height) {
    QImage canvas = cardImage(width, height);
    canvas.fill(Qt::transparent);
    return canvas;
}

// A card that holds only its text: every row is written once, the layer composed straight into
// the card where it lies and the rest cleared, in bands side by side. Drawing the composed layer
// source-over onto a cleared canvas gives these same pixels.
QImage textOnlyCard(const std::optional<TextLayers>& layers, int width, int height) {
    QImage canvas = cardImage(width, height);
    // The layer may reach past the card, so its edges are clipped: left -20 and width 500 on a
    // card 400 wide give columns 0 to 400. Bounding the far edge by the near one keeps the range
    // from turning negative.
    const int x0 = layers ? std::clamp(layers->left, 0, width) : 0;
    const int x1 = layers ? std::clamp(layers->left + layers->width, x0, width) : 0;
    const int y0 = layers ? std::clamp(layers->top, 0, height) : 0;
    const int y1 = layers ? std::clamp(layers->top + layers->height, y0, height) : 0;
    const auto rowBytes = static_cast<std::size_t>(canvas.bytesPerLine());
    // Fetched once before the bands start, because bits() may detach the image; after that a band
    // writes just its own rows through the pointer.
    uchar* bits = canvas.bits();
    const auto pixels = static_cast<std::size_t>(width) * height;
    forEachBand(height, bandCount(pixels, CARD_PIXELS_PER_BAND, height), [&](int b0, int b1) {
        for (int y = b0; y < b1; ++y) {
            uchar* row = bits + static_cast<std::size_t>(y) * rowBytes;
            // Without text y1 is 0, so this branch takes every row and the empty layers are never
            // dereferenced below.
            if (y < y0 || y >= y1 || x0 >= x1) {
                std::memset(row, 0, rowBytes);
                continue;
            }
            std::memset(row, 0, static_cast<std::size_t>(x0) * 4);
            detail::composeRow(*layers, y - layers->top, x0 - layers->left, x1 - layers->left,
                               reinterpret_cast<QRgb*>(row) + x0);
            std::memset(row + static_cast<std::size_t>(x1) * 4, 0,
                        rowBytes - static_cast<std::size_t>(x1) * 4);
        }
    });
    return canvas;
}

// The photo's soft black shadow, the first thing on the transparent canvas: its pixels are
// written as they are, which is what drawing them source-over onto transparency gives.
void drawPhotoShadow(QImage& canvas, const Box& photo) {
    // For a photo of 1000 x 500 the mask is 1120 x 620 with the rectangle at 60, 60; the margin of
    // 2.5 sigma gives the blur room to fade.
    const PlanarMask shadow = tentBlurOfRectangle(
        photo.width + 2 * PHOTO_SHADOW_MARGIN, photo.height + 2 * PHOTO_SHADOW_MARGIN,
        PHOTO_SHADOW_MARGIN, PHOTO_SHADOW_MARGIN, photo.width, photo.height,
        static_cast<std::uint8_t>(PHOTO_SHADOW_ALPHA), PHOTO_SHADOW_SIGMA);
    // These offsets place the mask, not the rectangle inside it: -48 + 60 and -42 + 60 put the
    // shadow 12 pixels right of the photo and 18 below it.
    const int left = photo.x + PHOTO_SHADOW_DX;
    const int top = photo.y + PHOTO_SHADOW_DY;
    const int x0 = std::clamp(left, 0, canvas.width());
    const int x1 = std::clamp(left + shadow.width, x0, canvas.width());
    const int y0 = std::clamp(top, 0, canvas.height());
    const int y1 = std::clamp(top + shadow.height, y0, canvas.height());
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        const std::uint8_t* alpha =
            shadow.pixels.data() + static_cast<std::size_t>(y - top) * shadow.width;
        for (int x = x0; x < x1; ++x) {
            // Black has zero colour channels whatever the alpha, so the shifted alpha is already
            // the whole pixel: 153 becomes 0x99000000.
            row[x] = static_cast<QRgb>(alpha[x - left]) << 24;
        }
    }
}

} // namespace

// The text box depends on whether the input names a photo, not on whether the source delivers one.
// After a null the text keeps the smaller photo box, and the letter height still agrees with
// CardRenderer::wallLetterHeight.
DrawnCard drawWallCard(const CardRenderInput& input, const PhotoSource& photoSource) {
    const int width = static_cast<int>(input.wallWidth);
    const int height = static_cast<int>(input.wallHeight);
    const Box textBox = wallTextBox(width, height, input.photo.has_value());
    const auto text = textLayers(input.message, textBox, input.style);
    const int letterHeight = text ? text->letterHeight : 0;
    const QImage* photo = input.photo ? photoSource() : nullptr;
    if (photo == nullptr) {
        return {textOnlyCard(text, width, height), letterHeight};
    }
    QImage canvas = transparentCanvas(width, height);
    QPainter painter(&canvas);
    const auto layout = calculateTileLayout(input.photo->width, input.photo->height, width, height);
    std::map<std::int64_t, QImage> tiles;
    for (const auto& box : layout.boxes) {
        if (box.width <= 0) {
            continue; // a photo narrower than a canvas pixel per strip
        }
        // Boxes of equal width share one fitted tile, as all tiles have the same height: widths
        // 640, 641 and 640 cost two fits.
        auto tile = tiles.find(box.width);
        if (tile == tiles.end()) {
            tile = tiles
                       .emplace(box.width, coverFitted(*photo, static_cast<int>(box.width),
                                                       static_cast<int>(layout.tileHeight)))
                       .first;
        }
        painter.drawImage(static_cast<int>(box.left), 0, tile->second);
    }
    painter.setOpacity(WALL_PHOTO_DIM);
    painter.fillRect(0, 0, width, height, Qt::black);
    painter.setOpacity(1);
    // Ended before the text is written into the same image, and before the return copies it:
    // copying a QImage under an active painter makes a deep copy.
    painter.end();
    if (text) {
        drawComposed(*text, canvas);
    }
    return {canvas, letterHeight};
}

// The fallback lays the text out again for the whole card, as the first layout left room for the
// photo. A null from the source therefore discards the canvas and that layout.
DrawnCard drawScreenCard(const CardRenderInput& input, const PhotoSource& photoSource) {
    const auto textOnly = [&input] {
        const auto text = textLayers(input.message, screenTextBoxWithoutPhoto(), input.style);
        return DrawnCard{textOnlyCard(text, SCREEN_CARD_WIDTH, SCREEN_CARD_HEIGHT),
                         text ? text->letterHeight : 0};
    };
    if (!input.photo) {
        return textOnly();
    }
    const ScreenPlacement placement =
        screenPlacement(input.photo->width, input.photo->height, input.layout);
    const auto text = textLayers(input.message, placement.text, input.style);
    const int letterHeight = text ? text->letterHeight : 0;
    QImage canvas = transparentCanvas(SCREEN_CARD_WIDTH, SCREEN_CARD_HEIGHT);
    const Box& rect = placement.photo;
    drawPhotoShadow(canvas, rect);
    const QImage* photo = photoSource();
    if (photo == nullptr) {
        return textOnly();
    }
    QPainter painter(&canvas);
    painter.drawImage(rect.x, rect.y, scaledSmooth(*photo, rect.width, rect.height));
    painter.end();
    if (text) {
        drawComposed(*text, canvas);
    }
    return {canvas, letterHeight};
}

// The height follows the card's proportions: 3840 x 2160 at width 960 gives 540. At least one row
// is kept for very flat cards. The card must not be empty, as its width is the divisor.
QImage thumbnailOf(const QImage& card, int width) {
    const double scale = static_cast<double>(width) / card.width();
    const int height = std::max(static_cast<int>(std::lround(card.height() * scale)), 1);
    return scaledSmooth(card, width, height);
}

} // namespace ambertide::detail
