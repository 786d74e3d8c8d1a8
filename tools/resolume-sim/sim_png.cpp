#include "resolume-sim/sim_png.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <png.h>
#include <vector>

namespace ambertide::detail {

namespace {

constexpr std::uint32_t THUMBNAIL_WIDTH = 160;
// Larger pictures are not decoded; they get the colour thumbnail.
constexpr std::uint64_t MAX_PIXELS = 64ull * 1024 * 1024;

std::string encodeRgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                       std::uint32_t height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        return {};
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
        return {};
    }
    out.resize(size);
    return out;
}

// Box-filtered scale of a PNG file; empty when the file is not a PNG that can be read.
std::string scaledPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {};
    }
    if (image.width == 0 || image.height == 0 ||
        std::uint64_t(image.width) * image.height > MAX_PIXELS) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        return {};
    }
    std::uint32_t width = std::min(image.width, THUMBNAIL_WIDTH);
    std::uint32_t height = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::uint64_t(image.height) * width / image.width));
    std::vector<std::uint8_t> scaled(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint32_t y0 = y * image.height / height;
        std::uint32_t y1 = std::max(y0 + 1, (y + 1) * image.height / height);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t x0 = x * image.width / width;
            std::uint32_t x1 = std::max(x0 + 1, (x + 1) * image.width / width);
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::uint32_t sy = y0; sy < y1; ++sy) {
                const std::uint8_t* row = &pixels[(std::size_t(sy) * image.width + x0) * 4];
                for (std::uint32_t sx = x0; sx < x1; ++sx, row += 4) {
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += row[c];
                    }
                }
            }
            auto count = std::uint64_t(y1 - y0) * (x1 - x0);
            for (int c = 0; c < 4; ++c) {
                scaled[(std::size_t(y) * width + x) * 4 + c] =
                    static_cast<std::uint8_t>(sum[c] / count);
            }
        }
    }
    return encodeRgba(scaled, width, height);
}

} // namespace

std::string solidPng(int width, int height, std::uint8_t red, std::uint8_t green,
                     std::uint8_t blue) {
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = red;
        rgba[i + 1] = green;
        rgba[i + 2] = blue;
        rgba[i + 3] = 255;
    }
    return encodeRgba(rgba, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

std::string thumbnailForFile(const std::string& path) {
    if (auto png = scaledPng(path); !png.empty()) {
        return png;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    // FNV-1a over the first 64 KiB is enough to tell files apart.
    std::vector<char> buffer(64 * 1024);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::uint32_t hash = 2166136261u;
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
        hash = (hash ^ static_cast<std::uint8_t>(buffer[static_cast<std::size_t>(i)])) * 16777619u;
    }
    return solidPng(32, 18, static_cast<std::uint8_t>(hash >> 16),
                    static_cast<std::uint8_t>(hash >> 8), static_cast<std::uint8_t>(hash));
}

} // namespace ambertide::detail
