#include "render/png_encode.hpp"

#include "core/errors.hpp"

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace ambertide {

namespace {

struct PngState {
    std::string out;
    std::vector<std::uint8_t> row;
};

void appendBytes(png_structp png, png_bytep bytes, png_size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    state->out.append(reinterpret_cast<const char*>(bytes), length);
}

void flushNothing(png_structp) {}

// 65536 x 255 / a, rounded: un-premultiplying becomes a multiply and a shift.
struct Unpremultiply {
    std::uint32_t factor[256];
    Unpremultiply() {
        factor[0] = 0;
        for (std::uint32_t a = 1; a < 256; ++a) {
            factor[a] = (255u * 65536u + a / 2) / a;
        }
    }
};

// Straight-alpha RGBA from premultiplied pixels of either byte order.
void unpremultiplyRow(const std::uint8_t* in, std::uint8_t* out, int width, PixelOrder order) {
    static const Unpremultiply table;
    const int r = order == PixelOrder::RGBA ? 0 : 2;
    const int b = 2 - r;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const unsigned a = in[3];
        if (a == 0) {
            std::memset(out, 0, 4);
        } else if (a == 255) {
            out[0] = in[r];
            out[1] = in[1];
            out[2] = in[b];
            out[3] = 255;
        } else {
            const std::uint32_t f = table.factor[a];
            const auto unmul = [f](unsigned c) {
                const std::uint32_t v = (c * f + 32768) >> 16;
                return static_cast<std::uint8_t>(v > 255 ? 255 : v);
            };
            out[0] = unmul(in[r]);
            out[1] = unmul(in[1]);
            out[2] = unmul(in[b]);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
}

// Returns false when libpng reports an error; kept free of objects with destructors so the
// long jump out of libpng skips nothing.
bool writeRows(png_structp png, png_infop info, const PremultipliedPixels& pixels,
               PngState* state) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, state, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width),
                 static_cast<png_uint_32>(pixels.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < pixels.height; ++y) {
        unpremultiplyRow(pixels.data + y * pixels.stride, state->row.data(), pixels.width,
                         pixels.order);
        png_write_row(png, state->row.data());
    }
    png_write_end(png, info);
    return true;
}

} // namespace

std::string encodePng(const PremultipliedPixels& pixels) {
    if (pixels.width < 1 || pixels.height < 1 || pixels.data == nullptr) {
        throw ShowError::internalError("Could not create PNG destination");
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw ShowError::internalError("Could not create PNG destination");
    }
    PngState state;
    state.row.resize(static_cast<std::size_t>(pixels.width) * 4);
    state.out.reserve(static_cast<std::size_t>(pixels.width) * pixels.height / 8 + 1024);
    const bool ok = writeRows(png, info, pixels, &state);
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        throw ShowError::internalError("PNG encode failed");
    }
    return std::move(state.out);
}

} // namespace ambertide
