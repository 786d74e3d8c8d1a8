#pragma once
// Operations on 8-bit single-channel masks, from which text outlines and shadows are made.
// Stateless: callable from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ambertide {

struct PlanarMask {
    std::vector<std::uint8_t> pixels; // width x height, row-major, top row first
    int width = 0;
    int height = 0;

    bool operator==(const PlanarMask&) const = default;
};

// A mask lying at (left, top) of a field that is zero everywhere else.
struct PlacedMask {
    PlanarMask mask;
    int left = 0;
    int top = 0;
};

// 8-bit samples read in place: `width` x `height` of them, `step` bytes apart in a row (1 for a
// mask, 4 for one channel of 32-bit pixels), rows `stride` bytes apart.
struct MaskView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    int step = 1;
};

MaskView viewOf(const PlanarMask& mask);

// What saturateMultiply does to each byte value.
using ByteMap = std::array<std::uint8_t, 256>;
ByteMap saturationMap(double factor);

// Separable tent (triangle) blur of radius ceil(sigma x 2.45), edges repeated; the cost per pixel
// does not depend on the radius. Returns the mask unchanged for sigma <= 0 or an empty mask.
PlanarMask tentBlur(const PlanarMask& mask, double sigma);

// The tent blur (sigma > 0) of a field holding `source` at (left, top) and zero elsewhere, over
// all it reaches: the source's rectangle widened by the radius on every side. The result is
// written once per map, each byte through that map: one mask per entry of `maps`, in order. An
// empty source gives empty masks.
std::vector<PlacedMask> tentBlurPlaced(const MaskView& source, int left, int top, double sigma,
                                       std::span<const ByteMap* const> maps);

// What tentBlur gives for a width x height mask holding `value` inside the rectangle (left, top,
// rectWidth, rectHeight) and zero elsewhere, made from the blur's two one-dimensional profiles
// without the mask.
PlanarMask tentBlurOfRectangle(int width, int height, int left, int top, int rectWidth,
                               int rectHeight, std::uint8_t value, double sigma);

// Every byte v becomes clamp(round(v x factor), 0, 255); a mask passed by move is reused.
PlanarMask saturateMultiply(PlanarMask mask, double factor);

} // namespace ambertide
