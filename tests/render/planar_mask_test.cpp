/*
 * Checks two shortcuts for blurring masks against tentBlur run on a complete mask, which serves as
 * the reference. One blurs a small placed source and returns a mask with its position for each
 * byte map; the other computes the blur of a filled rectangle from its geometry. Both must agree
 * with the reference in every byte, so a change to tentBlur's rounding or reach has to be carried
 * into them as well.
 */
#include "render/planar_mask.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <tuple>

namespace ambertide {
namespace {

// A placed mask blurred on its own gives what blurring the whole field gives: the same bytes
// where the result reaches, zero everywhere else, through each map. Sources are read from a
// plain mask and from the alpha of 32-bit pixels.
TEST(PlacedBlur, MatchesTheBlurOfTheWholeField) {
    // The fixed seed gives the same masks on every run, so a failure can be repeated.
    std::mt19937 random(11);
    // Two different maps go into one call, which shows that each result is made with its own map.
    const ByteMap same = saturationMap(1);
    const ByteMap spread = saturationMap(12);
    // Width, height, sigma and bytes per sample. The 5 x 3 mask with sigma 6 has a reach of 15,
    // far wider than the mask itself.
    for (const auto& [w, h, sigma, step] : {std::tuple{37, 23, 2.0, 1},
                                            {5, 3, 6.0, 4},
                                            {1, 1, 0.5, 1},
                                            {900, 1300, 4.0, 4}}) { // the last in bands
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * step);
        PlanarMask source{std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, 0), w, h};
        for (std::size_t i = 0; i < source.pixels.size(); ++i) {
            // The noise must be written before the sample: with a step of 1 both are the same
            // byte, and the sample has to win.
            bytes[i * step] = static_cast<std::uint8_t>(random() % 256); // not the sample
            // About one pixel in five is lit, and the first column always is, so the blur surely
            // spills over the left edge.
            const bool lit = random() % 5 == 0 || i % static_cast<std::size_t>(w) == 0;
            source.pixels[i] = lit ? static_cast<std::uint8_t>(1 + random() % 255) : 0;
            bytes[i * step + step - 1] = source.pixels[i];
        }
        // The view starts at the last byte of the first pixel and moves by `step`, as it would
        // through the alpha of 32-bit pixels.
        const MaskView view{bytes.data() + step - 1, w, h, static_cast<std::ptrdiff_t>(w) * step,
                            step};
        // The reach expected of the blur: sigma 2 gives 4.9, rounded up to 5. The three extra
        // pixels of margin let the comparison also see the zeros just outside the placed result.
        const int radius = static_cast<int>(std::ceil(sigma * 2.45));
        const int margin = radius + 3;
        const int left = 7;
        const int top = -4;
        // The field: the source `margin` pixels in from every edge, zero around it.
        PlanarMask field{std::vector<std::uint8_t>(
                             static_cast<std::size_t>(w + 2 * margin) * (h + 2 * margin), 0),
                         w + 2 * margin, h + 2 * margin};
        for (int y = 0; y < h; ++y) {
            std::copy_n(source.pixels.data() + static_cast<std::size_t>(y) * w, w,
                        field.pixels.data() + static_cast<std::size_t>(y + margin) * field.width +
                            margin);
        }
        const PlanarMask whole = tentBlur(field, sigma);
        const ByteMap* maps[] = {&same, &spread};
        const auto placed = tentBlurPlaced(view, left, top, sigma, maps);
        ASSERT_EQ(placed.size(), 2u);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const PlacedMask& p = placed[i];
            // The result grows by the radius on every side. For 37 x 23 at (7, -4) with radius 5
            // that is 47 x 33 at (2, -9).
            ASSERT_EQ(std::tuple(p.left, p.top, p.mask.width, p.mask.height),
                      std::tuple(left - radius, top - radius, w + 2 * radius, h + 2 * radius));
            // Differences are counted, so a broken blur gives one message per map and not one per
            // pixel.
            int differing = 0;
            for (int y = 0; y < field.height; ++y) {
                for (int x = 0; x < field.width; ++x) {
                    // Taking off the margin leads from field to source coordinates, and adding the
                    // radius leads to the placed mask. With radius 5 and margin 8, field column 3
                    // is placed column 0.
                    const int px = x - margin + radius;
                    const int py = y - margin + radius;
                    const bool inside =
                        px >= 0 && px < p.mask.width && py >= 0 && py < p.mask.height;
                    // The map is applied to the reference only here, after the blur, which is the
                    // order the placed blur has to match.
                    const std::uint8_t expected =
                        (*maps[i])[whole.pixels[static_cast<std::size_t>(y) * field.width + x]];
                    const std::uint8_t got =
                        inside ? p.mask.pixels[static_cast<std::size_t>(py) * p.mask.width + px]
                               : 0;
                    differing += got != expected ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0) << w << "x" << h << " sigma " << sigma << " map " << i;
        }
    }
    // A source without width has no pixels to read, so its pointer may be null. There is still one
    // entry per map, holding an empty mask.
    const ByteMap* one[] = {&same};
    const auto empty = tentBlurPlaced({nullptr, 0, 5, 0, 1}, 3, 3, 2.0, one);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].mask, PlanarMask{});
}

// The photo shadow's blur of one filled rectangle, made from its profiles, is tentBlur's.
TEST(RectangleBlur, MatchesTheBlurOfTheFilledMask) {
    // The rectangle is given in mask coordinates and may reach past the mask on any side.
    struct Case {
        int width, height, left, top, rectWidth, rectHeight;
        std::uint8_t value;
        double sigma;
    };
    // In the first case 60 pixels surround the rectangle, just more than the 59 that sigma 24
    // reaches, so the blur fades out before the border. The other cases bring the border into
    // play.
    for (const Case c :
         {Case{2168, 1400, 60, 60, 2048, 1280, 153, 24}, // a stacked photo's
          Case{40, 30, 5, 7, 20, 11, 255, 2.5},
          Case{40, 30, 0, 0, 40, 30, 200, 3},                                // the whole mask
          Case{40, 30, -5, 20, 30, 40, 99, 1.5},                             // partly outside
          Case{1, 9, 0, 2, 1, 3, 17, 4}, Case{12, 12, 3, 3, 4, 4, 80, 0}}) { // no blur
        PlanarMask filled{std::vector<std::uint8_t>(static_cast<std::size_t>(c.width) * c.height),
                          c.width, c.height};
        // Clamping keeps the writes inside the mask: the rectangle at (-5, 20) of 30 x 40 fills
        // columns 0 to 24 and rows 20 to 29.
        for (int y = std::max(c.top, 0); y < std::min(c.top + c.rectHeight, c.height); ++y) {
            for (int x = std::max(c.left, 0); x < std::min(c.left + c.rectWidth, c.width); ++x) {
                filled.pixels[static_cast<std::size_t>(y) * c.width + x] = c.value;
            }
        }
        EXPECT_EQ(tentBlurOfRectangle(c.width, c.height, c.left, c.top, c.rectWidth, c.rectHeight,
                                      c.value, c.sigma),
                  tentBlur(filled, c.sigma))
            << c.width << "x" << c.height << " sigma " << c.sigma;
    }
}

} // namespace
} // namespace ambertide
