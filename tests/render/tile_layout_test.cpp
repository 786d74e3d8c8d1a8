/*
 * Checks how a photo is repeated in side-by-side strips across a canvas, first against worked
 * cases with their zoom and crops, then against rules that hold for any size: strips join without
 * gaps, end at the canvas edge and differ by at most one pixel in width.
 */
#include "render/tile_layout.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

struct Case {
    std::int64_t iw, ih, cw, ch;
    std::int64_t tiles;
    std::vector<TileBox> boxes; // empty: only checked for cover
    double zoom, verticalCrop, horizontalCrop;
};

TEST(TileLayout, Cases) {
    const Case cases[] = {
        {3000,
         4000,
         3500,
         909,
         5,
         {{0, 700}, {700, 700}, {1400, 700}, {2100, 700}, {2800, 700}},
         1.0268,
         0.0261,
         0},
        {4000, 3000, 3500, 909, 3, {{0, 1167}, {1167, 1166}, {2333, 1167}}, 1, 0, 0.0374},
        {909,
         1000,
         3500,
         909,
         4,
         {{0, 875}, {875, 875}, {1750, 875}, {2625, 875}},
         1.0589,
         0.0556,
         0},
        {1000, 1000, 1000, 1000, 1, {{0, 1000}}, 1, 0, 0},
        {10000, 1000, 3500, 909, 1, {{0, 3500}}, 1, 0, 0.615},
        {800, 1000, 1000, 900, 2, {{0, 500}, {500, 500}}, 1, 0, 0.3056},
        // A portrait canvas never forces two strips.
        {800, 1000, 900, 1000, 1, {{0, 900}}, 1.125, 0.1111, 0},
        // Sizes below one count as one.
        {0, -5, 0, 0, 1, {{0, 1}}, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const auto layout = calculateTileLayout(c.iw, c.ih, c.cw, c.ch);
        const std::string label = std::to_string(c.iw) + "x" + std::to_string(c.ih) + " on " +
                                  std::to_string(c.cw) + "x" + std::to_string(c.ch);
        EXPECT_EQ(layout.tiles, c.tiles) << label;
        EXPECT_EQ(layout.boxes, c.boxes) << label;
        EXPECT_EQ(layout.tileHeight, std::max<std::int64_t>(c.ch, 1)) << label;
        EXPECT_NEAR(layout.zoom, c.zoom, 1e-4) << label;
        EXPECT_NEAR(layout.verticalCrop, c.verticalCrop, 1e-4) << label;
        EXPECT_NEAR(layout.horizontalCrop, c.horizontalCrop, 1e-3) << label;
    }
}

TEST(TileLayout, BoxesCoverTheCanvasEvenly) {
    for (const auto& [iw, ih, cw] :
         {std::tuple{1, 10000, 3500}, {333, 1000, 3500}, {1234, 987, 1919}, {1, 1, 7}}) {
        const auto layout = calculateTileLayout(iw, ih, cw, 909);
        std::int64_t next = 0;
        // Starting at the opposite extremes lets the first box set both values.
        std::int64_t narrowest = cw;
        std::int64_t widest = 0;
        for (const auto& box : layout.boxes) {
            // Each box starts where the one before ended, so a gap or an overlap fails here.
            EXPECT_EQ(box.left, next);
            next = box.left + box.width;
            narrowest = std::min(narrowest, box.width);
            widest = std::max(widest, box.width);
        }
        EXPECT_EQ(next, cw) << iw << "x" << ih;
        EXPECT_LE(widest - narrowest, 1) << iw << "x" << ih;
        EXPECT_EQ(static_cast<std::int64_t>(layout.boxes.size()), layout.tiles);
    }
    // A photo narrower than a pixel per strip: more strips than columns, some zero wide.
    const auto sliver = calculateTileLayout(1, 10000, 3500, 909);
    // Scaled to height 909 the photo is 0.0909 pixels wide, so about 38500 strips fit.
    EXPECT_GT(sliver.tiles, 3500);
}

} // namespace
} // namespace ambertide
