#pragma once
// A text layer before it is composed: the glyphs and the masks of their outline, each where it
// lies on the layer. Composing writes every pixel once, straight into the layer's own image or
// into a card. Stateless functions over immutable values: any thread may call them, several at
// once on one value.

#include "core/enums.hpp"
#include "render/planar_mask.hpp"

#include <QImage>
#include <optional>

namespace ambertide::detail {

struct TextLayers {
    QImage glyphs; // white glyphs, at (pad, pad) of the layer
    int pad = 0;
    int width = 0; // of the composed layer
    int height = 0;
    // Black shadow, in layer coordinates before its shift by (dx, dy); only the part that lies
    // inside the layer before the shift is drawn.
    std::optional<PlacedMask> shadow;
    int dx = 0;
    int dy = 0;
    std::optional<PlacedMask> rim; // black stroke rim, in layer coordinates
    int left = 0;                  // where the layer's top-left corner goes on the card
    int top = 0;
    int letterHeight = 0; // of the capitals on the card, in whole pixels (see `letterHeight`)
};

// The glyphs at (pad, pad) of a layer `pad` wider on every side, with the outline masks for
// radius `r`: shadow for `stroke` and `shadow`, and the rim for `stroke`.
TextLayers outlinedLayers(QImage glyphs, int pad, int r, TextOutline outline);

// Pixels [x0, x1) of layer row y, composed: shadow, then rim, then glyphs, each source-over.
void composeRow(const TextLayers& layers, int y, int x0, int x1, QRgb* out);

// The layer composed and drawn source-over onto a 32-bit premultiplied `canvas` at (left, top),
// the part inside it, with the rounding of Qt's raster painter: the pixels drawing
// composedImage there gives.
void drawComposed(const TextLayers& layers, QImage& canvas);

// The whole layer composed into an image of its own.
QImage composedImage(const TextLayers& layers);

} // namespace ambertide::detail
