#include "render/png_encode.hpp"

#include "core/errors.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <future>
#include <optional>
#include <png.h>
#include <thread>
#include <vector>
#include <zlib.h>

namespace ambertide {

namespace {

constexpr int ZLIB_LEVEL = 1;
constexpr std::size_t IDAT_CHUNK = 1 << 20;
constexpr int ROWS_PER_BAND = 128;
constexpr unsigned MAX_BANDS = 4;

void appendBytes(png_structp png, png_bytep bytes, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(bytes), length);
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

// One band of rows as raw deflate data: every row SUB-filtered (its type byte first), run-length
// compressed. Bands other than the last end on a byte boundary with a sync flush, so the bands
// joined in order form one deflate stream.
struct Band {
    std::string deflated;
    uLong adler = 1;
    std::size_t length = 0;
    bool ok = false;
};

Band compressBand(const PremultipliedPixels& pixels, int y0, int y1, bool last) {
    Band band;
    z_stream z{};
    if (deflateInit2(&z, ZLIB_LEVEL, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
        return band;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width) * 4;
    std::vector<std::uint8_t> straight(rowBytes);
    std::vector<std::uint8_t> filtered(rowBytes + 1);
    std::vector<std::uint8_t> buffer(1 << 16);
    const auto pump = [&](int flush) {
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            if (deflate(&z, flush) == Z_STREAM_ERROR) {
                return false;
            }
            band.deflated.append(reinterpret_cast<const char*>(buffer.data()),
                                 buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
        return true;
    };
    bool ok = true;
    for (int y = y0; y < y1 && ok; ++y) {
        unpremultiplyRow(pixels.data + y * pixels.stride, straight.data(), pixels.width,
                         pixels.order);
        filtered[0] = 1; // SUB
        std::memcpy(filtered.data() + 1, straight.data(), 4);
        for (std::size_t i = 4; i < rowBytes; ++i) {
            filtered[i + 1] = static_cast<std::uint8_t>(straight[i] - straight[i - 4]);
        }
        band.adler = adler32(band.adler, filtered.data(), static_cast<uInt>(filtered.size()));
        band.length += filtered.size();
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(filtered.size());
        ok = pump(Z_NO_FLUSH);
    }
    ok = ok && pump(last ? Z_FINISH : Z_SYNC_FLUSH);
    deflateEnd(&z);
    band.ok = ok;
    return band;
}

// The zlib stream of the image data: header, the bands compressed side by side, checksum.
std::optional<std::string> imageData(const PremultipliedPixels& pixels) {
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    const int bands = static_cast<int>(
        std::clamp(std::min<unsigned>(static_cast<unsigned>(pixels.height / ROWS_PER_BAND),
                                      std::min(cores, MAX_BANDS)),
                   1u, MAX_BANDS));
    std::vector<std::future<Band>> helpers;
    for (int i = 1; i < bands; ++i) {
        const int y0 = pixels.height * i / bands;
        const int y1 = pixels.height * (i + 1) / bands;
        helpers.push_back(std::async(std::launch::async, [&pixels, y0, y1, i, bands] {
            return compressBand(pixels, y0, y1, i == bands - 1);
        }));
    }
    std::vector<Band> parts;
    parts.push_back(compressBand(pixels, 0, pixels.height / bands, bands == 1));
    for (auto& helper : helpers) {
        parts.push_back(helper.get());
    }
    std::string stream("\x78\x01", 2); // deflate, 32 KiB window, fastest
    uLong adler = adler32(0, nullptr, 0);
    for (const auto& part : parts) {
        if (!part.ok) {
            return std::nullopt;
        }
        stream += part.deflated;
        adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.length));
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        stream.push_back(static_cast<char>((adler >> shift) & 0xFF));
    }
    return stream;
}

// libpng frames the file: signature, header, the data chunks and the end, with their CRCs.
// Kept free of objects with destructors: libpng leaves through a long jump on errors.
bool writeFile(png_structp png, png_infop info, const PremultipliedPixels& pixels,
               const std::string* data, std::string* out) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width),
                 static_cast<png_uint_32>(pixels.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::size_t offset = 0; offset < data->size(); offset += IDAT_CHUNK) {
        const std::size_t length = std::min(IDAT_CHUNK, data->size() - offset);
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"),
                        reinterpret_cast<png_const_bytep>(data->data() + offset), length);
    }
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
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
    const auto data = imageData(pixels);
    std::string out;
    const bool ok = data && writeFile(png, info, pixels, &*data, &out);
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        throw ShowError::internalError("PNG encode failed");
    }
    return out;
}

} // namespace ambertide
