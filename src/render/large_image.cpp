#include "render/large_image.hpp"

#include <cstdlib>
#include <stdexcept>
#include <sys/mman.h>

namespace ambertide {

QImage largeImage(int width, int height) {
    constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
    const auto bytesPerLine = static_cast<std::size_t>(width) * 4;
    const std::size_t size =
        (bytesPerLine * static_cast<std::size_t>(height) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* memory = width > 0 && height > 0 ? std::aligned_alloc(HUGE_PAGE, size) : nullptr;
    if (memory == nullptr) {
        throw std::runtime_error("Could not create an image");
    }
    ::madvise(memory, size, MADV_HUGEPAGE); // only advice: without huge pages nothing changes
    QImage image(
        static_cast<uchar*>(memory), width, height, static_cast<qsizetype>(bytesPerLine),
        QImage::Format_ARGB32_Premultiplied, [](void* p) { std::free(p); }, memory);
    if (image.isNull()) {
        std::free(memory);
        throw std::runtime_error("Could not create an image");
    }
    return image;
}

} // namespace ambertide
