#pragma once
// PNG encoding of premultiplied 8-bit pixels with libpng. Stateless: callable from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ambertide {

// Byte order of one pixel in memory.
enum class PixelOrder { RGBA, BGRA };

struct PremultipliedPixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    PixelOrder order = PixelOrder::RGBA;
};

// An 8-bit RGBA PNG (straight alpha, as the format stores it). Tuned for cards, which are
// mostly transparent: empty rows cost next to nothing, drawn rows get the best of the five
// filters by libpng's heuristic and libdeflate at level 2, and tall images are compressed in
// bands on several threads.
// Fails with ShowError internalError.
std::string encodePng(const PremultipliedPixels& pixels);

} // namespace ambertide
