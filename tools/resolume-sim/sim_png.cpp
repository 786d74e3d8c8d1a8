#include "resolume-sim/sim_png.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <png.h>
#include <utility>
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

// Box sums of the thumbnail, fed one source row at a time so that no whole picture is held:
// the stand-in makes a thumbnail for every load, and a show loads many cards at once.
class BoxScaler {
public:
    BoxScaler(std::uint32_t fromWidth, std::uint32_t fromHeight)
        : sourceWidth(fromWidth), sourceHeight(fromHeight),
          width(std::min(fromWidth, THUMBNAIL_WIDTH)),
          height(std::max<std::uint32_t>(
              1, static_cast<std::uint32_t>(std::uint64_t(fromHeight) * width / fromWidth))),
          sums(std::size_t(width) * 4), scaled(std::size_t(width) * height * 4) {}

    // Rows come in order; a thumbnail row spans whole source rows that no other row shares.
    void addRow(const std::uint8_t* rgba) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto [x0, x1] = columns(x);
            for (const std::uint8_t* pixel = rgba + std::size_t(x0) * 4;
                 pixel < rgba + std::size_t(x1) * 4; pixel += 4) {
                for (int c = 0; c < 4; ++c) {
                    sums[std::size_t(x) * 4 + c] += pixel[c];
                }
            }
        }
        ++row;
        const auto rowEnd =
            static_cast<std::uint32_t>(std::uint64_t(y + 1) * sourceHeight / height);
        if (row == std::max(rowStart + 1, rowEnd)) {
            finishRow();
        }
    }

    std::string png() const { return encodeRgba(scaled, width, height); }

private:
    // The source columns that thumbnail column x averages.
    std::pair<std::uint64_t, std::uint64_t> columns(std::uint32_t x) const {
        const std::uint64_t x0 = std::uint64_t(x) * sourceWidth / width;
        return {x0, std::max(x0 + 1, std::uint64_t(x + 1) * sourceWidth / width)};
    }

    void finishRow() {
        const std::uint64_t rows = row - rowStart;
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto [x0, x1] = columns(x);
            const std::uint64_t count = rows * (x1 - x0);
            for (int c = 0; c < 4; ++c) {
                std::uint64_t& sum = sums[std::size_t(x) * 4 + c];
                scaled[(std::size_t(y) * width + x) * 4 + c] =
                    static_cast<std::uint8_t>(sum / count);
                sum = 0;
            }
        }
        ++y;
        rowStart = row;
    }

    std::uint32_t sourceWidth;
    std::uint32_t sourceHeight;
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint64_t> sums;
    std::vector<std::uint8_t> scaled;
    std::uint32_t row = 0;
    std::uint32_t rowStart = 0;
    std::uint32_t y = 0;
};

// libpng reports errors by a jump back to these frames, which hold nothing to destroy; the
// stand-in answers an unreadable file without a word on its standard error.
void quietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void quietWarning(png_structp, png_const_charp) {}

bool readHeader(png_structp png, png_infop info, std::FILE* file) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Every colour type and depth as 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool readRows(png_structp png, std::uint8_t* row, std::uint32_t height, BoxScaler* scaler) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        scaler->addRow(row);
    }
    return true;
}

bool readImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

struct PngFile {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngFile() {
        png_destroy_read_struct(&png, &info, nullptr);
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

// Box-filtered scale of a PNG file; empty when the file is not a PNG that can be read.
std::string scaledPng(const std::string& path) {
    PngFile in;
    in.file = std::fopen(path.c_str(), "rb");
    if (in.file == nullptr) {
        return {};
    }
    png_byte signature[8];
    if (std::fread(signature, 1, sizeof signature, in.file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return {};
    }
    in.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    in.info = in.png ? png_create_info_struct(in.png) : nullptr;
    if (in.info == nullptr) {
        return {};
    }
    png_set_sig_bytes(in.png, sizeof signature);
    if (!readHeader(in.png, in.info, in.file)) {
        return {};
    }
    const std::uint32_t width = png_get_image_width(in.png, in.info);
    const std::uint32_t height = png_get_image_height(in.png, in.info);
    if (width == 0 || height == 0 || std::uint64_t(width) * height > MAX_PIXELS) {
        return {};
    }
    BoxScaler scaler(width, height);
    const std::size_t rowBytes = std::size_t(width) * 4;
    if (png_get_interlace_type(in.png, in.info) == PNG_INTERLACE_NONE) {
        std::vector<std::uint8_t> row(rowBytes);
        return readRows(in.png, row.data(), height, &scaler) ? scaler.png() : std::string();
    }
    // An interlaced picture is whole only after its last pass.
    std::vector<std::uint8_t> pixels(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = pixels.data() + rowBytes * y;
    }
    if (!readImage(in.png, rows.data())) {
        return {};
    }
    for (png_bytep row : rows) {
        scaler.addRow(row);
    }
    return scaler.png();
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
