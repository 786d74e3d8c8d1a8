#pragma once
// Operations on 8-bit single-channel masks, from which text outlines and shadows are made.
// Stateless: callable from any thread.

#include <cstdint>
#include <vector>

namespace ambertide {

struct PlanarMask {
    std::vector<std::uint8_t> pixels; // width x height, row-major, top row first
    int width = 0;
    int height = 0;

    bool operator==(const PlanarMask&) const = default;
};

// Separable tent (triangle) blur of radius ceil(sigma x 2.45), edges repeated; the cost per pixel
// does not depend on the radius. Returns the mask unchanged for sigma <= 0 or an empty mask.
PlanarMask tentBlur(const PlanarMask& mask, double sigma);

// Every byte v becomes clamp(round(v x factor), 0, 255); a mask passed by move is reused.
PlanarMask saturateMultiply(PlanarMask mask, double factor);

} // namespace ambertide
