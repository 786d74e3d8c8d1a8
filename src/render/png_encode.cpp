#include "render/png_encode.hpp"

#include "core/errors.hpp"
#include "render/deflate_join.hpp"
#include "render/parallel_bands.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <optional>
#include <png.h>
#include <utility>
#include <vector>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ambertide {

namespace {

// On one core the compressor is most of a photo card's time. Level 2 takes about a third less
// than level 6 for files 10-15 % larger, still near the sizes other tools write. Thumbnails take
// it too: level 8 on their photo rows cost a photo card set a fifth of its time for files a
// tenth smaller.
constexpr int CARD_LEVEL = 2;
constexpr std::size_t IDAT_CHUNK = 1 << 20;
constexpr std::size_t FILE_FRAME_BYTES = 512;
// Bands of at least this much pixel data: thumbnails too are split, and no band is so small
// that its fresh start costs much compression.
constexpr std::int64_t BYTES_PER_BAND = 256 * 1024;
constexpr int MAX_BANDS = 8;
// Drawn rows are compressed in pieces of about this size, which bounds the buffers a band holds
// at little cost in compression.
constexpr std::size_t PIECE_BYTES = 2 << 20;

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

// Filter type bytes (None, 0, is also what empty rows carry).
enum Filter : std::uint8_t { NONE = 0, SUB = 1, UP = 2, AVERAGE = 3, PAETH = 4 };

// The bytes read as signed, summed in absolute value: 128 per byte less its distance from 128,
// a sum of absolute differences that SSE2 takes sixteen bytes at a time.
std::uint32_t absoluteSum(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    std::uint64_t distance = 0;
#if defined(__SSE2__)
    const __m128i middle = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(v, middle));
    }
    distance = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < count; ++i) {
        distance += static_cast<std::uint64_t>(std::abs(int{bytes[i]} - 128));
    }
    return static_cast<std::uint32_t>(128 * count - distance);
}

// The four filtered copies of one row that differ from it. Plain loops over unaliased pointers,
// so that the compiler turns them into vector code.
void filterRow(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
               std::uint8_t* __restrict sub, std::uint8_t* __restrict up,
               std::uint8_t* __restrict average, std::uint8_t* __restrict paeth, std::size_t n) {
    for (std::size_t i = 0; i < 4; ++i) {
        sub[i] = row[i];
        average[i] = static_cast<std::uint8_t>(row[i] - (above[i] >> 1));
        paeth[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
    for (std::size_t i = 4; i < n; ++i) {
        sub[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        up[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
    for (std::size_t i = 4; i < n; ++i) {
        average[i] = static_cast<std::uint8_t>(row[i] - ((row[i - 4] + above[i]) >> 1));
    }
    // Paeth's choice as masks rather than branches: a if it is nearest, else b, else c. In 16
    // bits, which hold every term, eight bytes go through at a time.
    for (std::size_t i = 4; i < n; ++i) {
        const auto a = static_cast<std::int16_t>(row[i - 4]);
        const auto b = static_cast<std::int16_t>(above[i]);
        const auto c = static_cast<std::int16_t>(above[i - 4]);
        const auto pa = static_cast<std::int16_t>(std::abs(b - c));
        const auto pb = static_cast<std::int16_t>(std::abs(a - c));
        const auto pc = static_cast<std::int16_t>(std::abs(a + b - 2 * c));
        const auto bNearer = static_cast<std::int16_t>(-static_cast<int>(pb <= pc));
        const auto aNearest = static_cast<std::int16_t>(-static_cast<int>((pa <= pb) & (pa <= pc)));
        const auto nearer = static_cast<std::int16_t>((b & bNearer) | (c & ~bNearer));
        const auto predicted = static_cast<std::int16_t>((a & aNearest) | (nearer & ~aNearest));
        paeth[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// Appends the row's filter type byte and the row under the filter whose bytes, read as signed,
// have the smallest sum of absolute values (libpng's adaptive heuristic, over all five), with
// Average and Paeth counted twice: they are the slow ones to undo when the card is read, and at
// the level cards are compressed with they win only on rows they shrink clearly. The files come
// out as large and decode faster.
class RowFilters {
public:
    explicit RowFilters(std::size_t rowBytes)
        : sub(rowBytes), up(rowBytes), average(rowBytes), paeth(rowBytes) {}

    void append(const std::uint8_t* row, const std::uint8_t* above,
                std::vector<std::uint8_t>& out) {
        const std::size_t n = sub.size();
        filterRow(row, above, sub.data(), up.data(), average.data(), paeth.data(), n);
        const std::uint8_t* best = row;
        Filter type = NONE;
        std::uint32_t score = absoluteSum(row, n);
        const std::pair<Filter, const std::vector<std::uint8_t>*> candidates[] = {
            {SUB, &sub}, {UP, &up}, {AVERAGE, &average}, {PAETH, &paeth}};
        for (const auto& [filter, bytes] : candidates) {
            std::uint32_t candidate = absoluteSum(bytes->data(), n);
            if (filter == AVERAGE || filter == PAETH) {
                candidate *= 2;
            }
            if (candidate < score) {
                score = candidate;
                type = filter;
                best = bytes->data();
            }
        }
        out.push_back(type);
        out.insert(out.end(), best, best + n);
    }

private:
    std::vector<std::uint8_t> sub;
    std::vector<std::uint8_t> up;
    std::vector<std::uint8_t> average;
    std::vector<std::uint8_t> paeth;
};

bool allZero(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < count; ++i) {
        any |= bytes[i];
    }
    return any == 0;
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

// One band of rows as raw deflate data ending on a byte boundary, so that the bands joined in
// order form one stream. Runs of drawn rows are compressed in pieces, each referring to nothing
// before it; empty rows go to appendZeroRun.
struct Band {
    std::string deflated;
    std::uint32_t adler = 1;
    std::size_t length = 0;
    bool ok = false;
};

Band compressBand(const PremultipliedPixels& pixels, int y0, int y1) {
    Band band;
    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(CARD_LEVEL));
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width) * 4;
    std::vector<std::uint8_t> above(rowBytes, 0);
    std::vector<std::uint8_t> row(rowBytes);
    RowFilters filters(rowBytes);
    std::vector<std::uint8_t> drawn;
    drawn.reserve(std::min(static_cast<std::size_t>(y1 - y0), PIECE_BYTES / (rowBytes + 1) + 1) *
                  (rowBytes + 1));
    std::vector<std::uint8_t> compressed;
    // Room for the worst case up front: pages never written are never faulted in, and the band
    // is not copied as it grows.
    band.deflated.reserve(libdeflate_deflate_compress_bound(
        nullptr, static_cast<std::size_t>(y1 - y0) * (rowBytes + 1)));
    std::size_t zeros = 0;
    const auto endZeros = [&] {
        if (zeros > 0) {
            detail::appendZeroRun(band.deflated, zeros);
            band.adler = static_cast<std::uint32_t>(adler32_combine(
                band.adler, detail::adlerOfZeros(zeros), static_cast<z_off_t>(zeros)));
            band.length += zeros;
            zeros = 0;
        }
    };
    const auto endDrawn = [&] {
        if (drawn.empty()) {
            return true;
        }
        if (!compressor) {
            return false;
        }
        compressed.resize(libdeflate_deflate_compress_bound(compressor.get(), drawn.size()));
        const std::size_t size = libdeflate_deflate_compress(
            compressor.get(), drawn.data(), drawn.size(), compressed.data(), compressed.size());
        band.adler = libdeflate_adler32(band.adler, drawn.data(), drawn.size());
        band.length += drawn.size();
        drawn.clear();
        return size > 0 && detail::appendContinuable(band.deflated, compressed.data(), size);
    };
    if (y0 > 0) {
        unpremultiplyRow(pixels.data + (y0 - 1) * pixels.stride, above.data(), pixels.width,
                         pixels.order);
    }
    bool ok = true;
    for (int y = y0; y < y1 && ok; ++y) {
        unpremultiplyRow(pixels.data + y * pixels.stride, row.data(), pixels.width, pixels.order);
        if (allZero(row.data(), rowBytes)) {
            ok = endDrawn();
            zeros += rowBytes + 1; // filter None, then the zero bytes
        } else {
            endZeros();
            filters.append(row.data(), above.data(), drawn);
            if (drawn.size() >= PIECE_BYTES) {
                ok = endDrawn();
            }
        }
        std::swap(above, row);
    }
    ok = ok && endDrawn();
    endZeros();
    band.ok = ok;
    return band;
}

// The zlib stream of the image data: header, the bands compressed side by side, an empty final
// block, checksum.
std::optional<std::string> imageData(const PremultipliedPixels& pixels) {
    const std::int64_t rowBytes = std::int64_t{pixels.width} * 4;
    const int bands = bandCount(static_cast<std::size_t>(rowBytes * pixels.height),
                                static_cast<std::size_t>(BYTES_PER_BAND), pixels.height, MAX_BANDS);
    std::mutex partsLock;
    std::vector<std::pair<int, Band>> parts; // by first row
    forEachBand(pixels.height, bands, [&](int y0, int y1) {
        Band band = compressBand(pixels, y0, y1);
        const std::lock_guard hold(partsLock);
        parts.emplace_back(y0, std::move(band));
    });
    std::sort(parts.begin(), parts.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t total = 2 + 2 + 4;
    for (const auto& part : parts) {
        total += part.second.deflated.size();
    }
    std::string stream;
    stream.reserve(total);
    stream.assign("\x78\x9C", 2); // deflate, 32 KiB window, default level
    uLong adler = adler32(0, nullptr, 0);
    for (const auto& [firstRow, part] : parts) {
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
    // The file in one allocation, with room for the text chunks a caller adds after the header.
    out->reserve(data->size() + (data->size() / IDAT_CHUNK + 1) * 12 + FILE_FRAME_BYTES);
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
