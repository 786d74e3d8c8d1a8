/*
 * Checks the PNG encoder by a round trip: a pattern is drawn into RGBA bytes, encoded, read back
 * with libpng and compared byte for byte. Decoding with an independent library means that a file
 * which is malformed, and not just wrong in its pixels, fails too. The patterns are pure functions
 * of x and y, so every run encodes the same pictures.
 */
#include "render/png_encode.hpp"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>

namespace ambertide {
namespace {

// Opaque or fully transparent pixels, so that the round trip through straight alpha is exact.
using Pattern = std::function<std::uint32_t(int x, int y)>; // RGBA, red in the high byte

// Rows follow each other without padding, which is why the test passes width * 4 as the stride.
// Shifting the bytes out keeps red first whatever the byte order of the machine.
std::vector<std::uint8_t> rgbaPixels(int width, int height, const Pattern& pattern) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = pattern(x, y);
            auto* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(v >> 24);
            p[1] = static_cast<std::uint8_t>(v >> 16);
            p[2] = static_cast<std::uint8_t>(v >> 8);
            p[3] = static_cast<std::uint8_t>(v);
        }
    }
    return pixels;
}

// Reads a PNG through libpng's simplified interface. On failure the result is empty and width and
// height keep the caller's values.
std::vector<std::uint8_t> decoded(const std::string& png, int& width, int& height) {
    png_image image{};
    // libpng refuses the structure unless it is zeroed and carries this version before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        return {};
    }
    // The format is set after the header has been read, since reading it fills in the file's own
    // format, and before PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows. No background is needed because the output
    // keeps its alpha.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        return {};
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

// Each channel is cut to its low eight bits, so the ramps may run past the range: 300 becomes 44
// and -1 becomes 255. Without the mask a large value would spill into its neighbour.
std::uint32_t opaque(int r, int g, int b) {
    return (static_cast<std::uint32_t>(r & 0xFF) << 24) |
           (static_cast<std::uint32_t>(g & 0xFF) << 16) |
           (static_cast<std::uint32_t>(b & 0xFF) << 8) | 0xFFu;
}

TEST(PngEncode, EveryPixelSurvivesTheRoundTrip) {
    // Empty runs of every length around the 258-byte copies, drawn rows that suit each filter,
    // band edges inside both, images too small to split, and both compression levels (small
    // pictures and those over a megapixel).
    const auto sparse = [](int x, int y) -> std::uint32_t {
        // Searches from the top for each pixel, so it holds no state between calls. Drawn rows
        // fall at 0, 2, 5, 9, 14 and so on, each gap one row longer than the last; 2000 rows hold
        // complete gaps of up to 61.
        int start = 0;
        for (int gap = 1;; ++gap) { // a drawn row, then `gap` empty rows, and so on
            if (y == start) {
                return opaque(x * 5 + y, y * 3, 200);
            }
            if (y <= start + gap) {
                return 0;
            }
            start += gap + 1;
        }
    };
    // The patterns return either opaque pixels or zero, which is what allows an exact comparison.
    const struct {
        const char* name;
        int width;
        int height;
        Pattern pattern;
    } CASES[] = {
        {"one pixel", 1, 1, [](int, int) { return opaque(1, 2, 3); }},
        {"one transparent pixel", 1, 1, [](int, int) { return 0u; }},
        {"sparse rows, one pixel wide", 1, 2000, sparse},
        {"sparse rows, 7 wide", 7, 1500, sparse},
        {"horizontal ramp", 300, 260, [](int x, int) { return opaque(x, 2 * x, 255 - x); }},
        {"vertical ramp", 300, 260, [](int, int y) { return opaque(y, 3 * y, 7); }},
        {"diagonal ramp", 300, 260, [](int x, int y) { return opaque(x + y, x - y, x * y); }},
        {"noise", 257, 300,
         [](int x, int y) {
             // Unsigned multiplication wraps, which scatters the values without a random
             // generator. About a fifth of the pixels are transparent, with their colour zero as
             // well.
             const std::uint32_t h = (static_cast<std::uint32_t>(x) * 2654435761u) ^
                                     (static_cast<std::uint32_t>(y) * 40503u);
             return (h >> 3) % 5 == 0 ? 0u : opaque(h, h >> 8, h >> 16);
         }},
        {"photo-like, over a megapixel", 1300, 900,
         [](int x, int y) {
             // The top bits of the hash add 0 to 7 to red and 0 to 3 to green over slow ramps,
             // much like sensor noise on a smooth picture.
             const auto h = (static_cast<std::uint32_t>(x) * 2654435761u) ^
                            (static_cast<std::uint32_t>(y) * 40503u);
             return opaque(x / 6 + static_cast<int>(h >> 29), y / 4 + static_cast<int>(h >> 30),
                           (x + y) / 9);
         }},
        {"photo-like, several pieces a band", 2048, 2200,
         [](int x, int y) { return opaque(x / 8 + (x * y) % 3, y / 9, (x ^ y) & 0x3F); }},
        {"large empty middle", 2000, 1100,
         [](int x, int y) { return y < 200 || y >= 900 ? opaque(x, y, x ^ y) : 0u; }},
        {"all empty", 3840, 600, [](int, int) { return 0u; }},
    };
    for (const auto& c : CASES) {
        const auto pixels = rgbaPixels(c.width, c.height, c.pattern);
        // The encoder is handed a bare pointer, so `pixels` has to stay alive and unchanged during
        // the call; it is also the reference below.
        const std::string png =
            encodePng({pixels.data(), c.width, c.height, c.width * 4, PixelOrder::RGBA});
        int width = 0;
        int height = 0;
        const auto back = decoded(png, width, height);
        // Every case has at least one pixel, so an empty result can only mean that libpng rejected
        // the file.
        ASSERT_FALSE(back.empty()) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        // Comparing inside EXPECT_TRUE reports just the case name and leaves the pixel values out
        // of the log.
        EXPECT_TRUE(back == pixels) << c.name;
    }
}

} // namespace
} // namespace ambertide
