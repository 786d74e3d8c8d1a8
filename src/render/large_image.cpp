/*
 * Wraps memory from largeBytes in a QImage that frees it when its last copy goes.
 */
#include "render/large_image.hpp"

#include "render/large_pages.hpp"

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace ambertide {

QImage largeImage(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("Could not create an image");
    }
    // Four bytes per pixel whatever `format` says, so only 32-bit formats fit.
    const auto bytesPerLine = static_cast<std::size_t>(width) * 4;
    void* memory = nullptr;
    try {
        memory = largeBytes(bytesPerLine * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Could not create an image");
    }
    QImage image(
        static_cast<uchar*>(memory), width, height, static_cast<qsizetype>(bytesPerLine), format,
        [](void* p) { std::free(p); }, memory);
    // A null image has not taken over the memory, so it is freed here.
    if (image.isNull()) {
        std::free(memory);
        throw std::runtime_error("Could not create an image");
    }
    return image;
}

} // namespace ambertide
