#include "render/png_encode.hpp"

#include "core/errors.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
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
constexpr unsigned MAX_BANDS = 8;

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

// Rows with nothing drawn are all zero once filtered with None. A card is mostly such rows, so
// their runs skip the filters and zlib: each run is one deflate block of a literal zero and
// repeated 258-byte copies of the byte before, with a code made for just that.
class BitWriter {
public:
    explicit BitWriter(std::string& target) : out(target) {}
    // `count` bits of `value`, lowest first (header fields and extra bits).
    void put(std::uint32_t value, int count) {
        acc |= static_cast<std::uint64_t>(value) << bits;
        bits += count;
        while (bits >= 8) {
            out.push_back(static_cast<char>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    // A Huffman code, sent highest bit first.
    void code(std::uint32_t value, int count) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < count; ++i) {
            reversed |= ((value >> i) & 1u) << (count - 1 - i);
        }
        put(reversed, count);
    }
    // An empty stored block: the stream continues on a byte boundary.
    void align() {
        put(0, 3);
        if (bits > 0) {
            put(0, 8 - bits);
        }
        out.append("\x00\x00\xFF\xFF", 4);
    }

private:
    std::string& out;
    std::uint64_t acc = 0;
    int bits = 0;
};

// The block's code: copy of 258 (symbol 285) "0", literal 0 "10", end of block "11"; the one
// distance (1) "0". Its description uses code length symbols 18 "0", 1 "10" and 2 "11".
void putZeroRunHeader(BitWriter& bits) {
    bits.put(0, 1);  // not the final block
    bits.put(2, 2);  // dynamic codes
    bits.put(29, 5); // 286 literal/length lengths
    bits.put(0, 5);  // 1 distance length
    bits.put(14, 4); // 18 code length lengths follow
    // In the format's order: for symbols 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1.
    constexpr std::uint8_t CODE_LENGTH_LENGTHS[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 2, 0, 2};
    for (const auto length : CODE_LENGTH_LENGTHS) {
        bits.put(length, 3);
    }
    const auto zeros = [&bits](int count) { // symbol 18: 11..138 zero lengths
        bits.code(0, 1);
        bits.put(static_cast<std::uint32_t>(count - 11), 7);
    };
    bits.code(3, 2); // literal 0: length 2
    zeros(138);
    zeros(117);      // literals 1..255 unused
    bits.code(3, 2); // end of block: length 2
    zeros(28);       // lengths 3..257 unused
    bits.code(2, 2); // length 258: length 1
    bits.code(2, 2); // distance 1: length 1
}

void appendZeroRun(std::string& out, std::size_t count) {
    BitWriter bits(out);
    putZeroRunHeader(bits);
    bits.code(2, 2); // literal 0
    std::size_t left = count - 1;
    for (; left >= 258; left -= 258) {
        bits.code(0, 1); // copy 258 bytes
        bits.code(0, 1); // from 1 back
    }
    for (; left > 0; --left) {
        bits.code(2, 2);
    }
    bits.code(3, 2); // end of block
    bits.align();
}

// Adler-32 of `count` zero bytes: the first sum stays 1, the second grows by 1 per byte.
uLong adlerOfZeros(std::size_t count) {
    return (static_cast<uLong>(count % 65521) << 16) | 1u;
}

// Filter type bytes (None, 0, is what empty rows carry).
enum Filter : std::uint8_t { SUB = 1, UP = 2, PAETH = 4 };

std::uint32_t absoluteSum(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int v = static_cast<std::int8_t>(bytes[i]);
        sum += static_cast<std::uint32_t>(v < 0 ? -v : v);
    }
    return sum;
}

// The three filtered copies of one row. Plain loops over unaliased pointers, so that the compiler
// turns them into vector code.
void filterRow(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
               std::uint8_t* __restrict sub, std::uint8_t* __restrict up,
               std::uint8_t* __restrict paeth, std::size_t n) {
    for (std::size_t i = 0; i < 4; ++i) {
        sub[i] = row[i];
        paeth[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
    for (std::size_t i = 4; i < n; ++i) {
        sub[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        up[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
    // Paeth's choice as masks rather than branches: a if it is nearest, else b, else c.
    for (std::size_t i = 4; i < n; ++i) {
        const int a = row[i - 4];
        const int b = above[i];
        const int c = above[i - 4];
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int bNearer = -static_cast<int>(pb <= pc);
        const int aNearest = -static_cast<int>((pa <= pb) & (pa <= pc));
        const int nearer = (b & bNearer) | (c & ~bNearer);
        const int predicted = (a & aNearest) | (nearer & ~aNearest);
        paeth[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// The row under the filter of Sub, Up and Paeth with the smallest sum of absolute values (the
// usual heuristic), after its filter type byte.
struct RowFilters {
    explicit RowFilters(std::size_t rowBytes)
        : sub(rowBytes + 1), up(rowBytes + 1), paeth(rowBytes + 1) {
        sub[0] = SUB;
        up[0] = UP;
        paeth[0] = PAETH;
    }
    std::vector<std::uint8_t> sub;
    std::vector<std::uint8_t> up;
    std::vector<std::uint8_t> paeth;

    std::vector<std::uint8_t>& choose(const std::uint8_t* row, const std::uint8_t* above) {
        const std::size_t n = sub.size() - 1;
        filterRow(row, above, sub.data() + 1, up.data() + 1, paeth.data() + 1, n);
        const std::uint32_t subScore = absoluteSum(sub.data() + 1, n);
        const std::uint32_t upScore = absoluteSum(up.data() + 1, n);
        const std::uint32_t paethScore = absoluteSum(paeth.data() + 1, n);
        if (subScore <= upScore && subScore <= paethScore) {
            return sub;
        }
        return upScore <= paethScore ? up : paeth;
    }
};

bool allZero(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < count; ++i) {
        any |= bytes[i];
    }
    return any == 0;
}

// One band of rows as raw deflate data ending on a byte boundary, so that the bands joined in
// order form one stream. Drawn rows go to zlib (run-length, lowest level), each run of them a
// fresh start that refers to nothing before it; empty rows go to appendZeroRun.
struct Band {
    std::string deflated;
    uLong adler = 1;
    std::size_t length = 0;
    bool ok = false;
};

Band compressBand(const PremultipliedPixels& pixels, int y0, int y1) {
    Band band;
    z_stream z{};
    if (deflateInit2(&z, ZLIB_LEVEL, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
        return band;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width) * 4;
    std::vector<std::uint8_t> above(rowBytes, 0);
    std::vector<std::uint8_t> row(rowBytes);
    RowFilters filters(rowBytes);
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
    std::size_t zeros = 0;
    bool drawing = false;
    const auto endZeros = [&] {
        if (zeros > 0) {
            appendZeroRun(band.deflated, zeros);
            band.adler =
                adler32_combine(band.adler, adlerOfZeros(zeros), static_cast<z_off_t>(zeros));
            band.length += zeros;
            zeros = 0;
        }
    };
    // A full flush leaves zlib with no history, so the next drawn rows refer to nothing before.
    const auto endDrawing = [&] {
        const bool ok = !drawing || pump(Z_FULL_FLUSH);
        drawing = false;
        return ok;
    };
    if (y0 > 0) {
        unpremultiplyRow(pixels.data + (y0 - 1) * pixels.stride, above.data(), pixels.width,
                         pixels.order);
    }
    bool ok = true;
    for (int y = y0; y < y1 && ok; ++y) {
        unpremultiplyRow(pixels.data + y * pixels.stride, row.data(), pixels.width, pixels.order);
        if (allZero(row.data(), rowBytes)) {
            ok = endDrawing();
            zeros += rowBytes + 1; // filter None, then the zero bytes
        } else {
            endZeros();
            drawing = true;
            auto& filtered = filters.choose(row.data(), above.data());
            band.adler = adler32(band.adler, filtered.data(), static_cast<uInt>(filtered.size()));
            band.length += filtered.size();
            z.next_in = filtered.data();
            z.avail_in = static_cast<uInt>(filtered.size());
            ok = pump(Z_NO_FLUSH);
        }
        std::swap(above, row);
    }
    ok = ok && endDrawing();
    endZeros();
    deflateEnd(&z);
    band.ok = ok;
    return band;
}

// The zlib stream of the image data: header, the bands compressed side by side, an empty final
// block, checksum.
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
        helpers.push_back(std::async(std::launch::async,
                                     [&pixels, y0, y1] { return compressBand(pixels, y0, y1); }));
    }
    std::vector<Band> parts;
    parts.push_back(compressBand(pixels, 0, pixels.height / bands));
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
    stream.append("\x03\x00", 2); // final block, fixed codes, nothing in it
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
