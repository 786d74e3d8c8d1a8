#pragma once
// How the wall card repeats a photo side by side. A pure function: callable from any thread.

#include <cstdint>
#include <vector>

namespace ambertide {

struct TileBox {
    std::int64_t left = 0;
    std::int64_t width = 0;

    bool operator==(const TileBox&) const = default;
};

struct TileLayout {
    std::int64_t tiles = 1;
    std::vector<TileBox> boxes;
    std::int64_t tileHeight = 0;
    double zoom = 1;
    double verticalCrop = 0;
    double horizontalCrop = 0;

    bool operator==(const TileLayout&) const = default;
};

// Strips of about the photo's width at canvas height covering the canvas width exactly; a
// portrait photo on a landscape canvas always gets at least two.
TileLayout calculateTileLayout(std::int64_t imageWidth, std::int64_t imageHeight,
                               std::int64_t canvasWidth, std::int64_t canvasHeight);

} // namespace ambertide
