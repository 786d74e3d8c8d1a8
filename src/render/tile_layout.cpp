/*
 * Fills a canvas with one row of full-height copies of an image, turning the mismatch left by a
 * whole tile count into zoom and crop fractions.
 */
#include "render/tile_layout.hpp"

#include <algorithm>
#include <cmath>

namespace ambertide {

TileLayout calculateTileLayout(std::int64_t imageWidth, std::int64_t imageHeight,
                               std::int64_t canvasWidth, std::int64_t canvasHeight) {
    imageWidth = std::max<std::int64_t>(imageWidth, 1);
    imageHeight = std::max<std::int64_t>(imageHeight, 1);
    canvasWidth = std::max<std::int64_t>(canvasWidth, 1);
    canvasHeight = std::max<std::int64_t>(canvasHeight, 1);

    const double aspect = static_cast<double>(imageWidth) / static_cast<double>(imageHeight);
    const double natural = static_cast<double>(canvasHeight) * aspect;
    const double cw = static_cast<double>(canvasWidth);
    auto count = static_cast<std::int64_t>(std::round(cw / natural));
    const bool portraitOnLandscape = aspect < 1 && canvasHeight < canvasWidth;
    if (count <= 0) {
        count = portraitOnLandscape ? 2 : 1;
    }
    // 900 x 1000 on 1200 x 1000 rounds to one tile and is raised to two here.
    if (count == 1 && portraitOnLandscape) {
        count = 2;
    }

    TileLayout layout;
    layout.tiles = count;
    layout.tileHeight = canvasHeight;
    layout.boxes.reserve(static_cast<std::size_t>(count));
    const double n = static_cast<double>(count);
    for (std::int64_t i = 0; i < count; ++i) {
        // Neighbours round the same shared edge, so tiles meet without gap or overlap: 3500 over 6
        // starts with widths 583, 584, 583.
        const auto left = static_cast<std::int64_t>(std::round(static_cast<double>(i) * cw / n));
        const auto right =
            static_cast<std::int64_t>(std::round(static_cast<double>(i + 1) * cw / n));
        layout.boxes.push_back({left, right - left});
    }
    // Tile width over natural width: 1.25 zooms by 1.25 and crops a fifth of the height; 0.8 crops
    // a fifth of the width.
    const double c = cw / n / natural;
    layout.zoom = c >= 1 ? c : 1;
    layout.verticalCrop = c > 1 ? 1 - 1 / c : 0;
    layout.horizontalCrop = c < 1 ? 1 - c : 0;
    return layout;
}

} // namespace ambertide
