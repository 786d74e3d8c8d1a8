#include "render/ycc_planes.hpp"

#include "render/large_pages.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ambertide::detail {

namespace {

// Weights are fixed point, summing to exactly WEIGHT_ONE per output pixel, so that two passes
// (255 x WEIGHT_ONE x WEIGHT_ONE) still fit 32 bits.
constexpr int WEIGHT_BITS = 12;
constexpr std::uint32_t WEIGHT_ONE = 1u << WEIGHT_BITS;

// The source pixels each output pixel covers along one axis, and how much of it each covers.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::uint32_t> weights; // `count[i]` weights per output pixel, in order
};

Taps tapsFor(double start, double length, int sourceSize, int targetSize) {
    Taps taps;
    taps.first.resize(static_cast<std::size_t>(targetSize));
    taps.count.resize(static_cast<std::size_t>(targetSize));
    const double step = length / targetSize;
    std::vector<double> share;
    for (int i = 0; i < targetSize; ++i) {
        const double from = std::clamp(start + i * step, 0.0, static_cast<double>(sourceSize));
        const double to = std::clamp(start + (i + 1) * step, from, static_cast<double>(sourceSize));
        const int first = std::min(static_cast<int>(std::floor(from)), sourceSize - 1);
        const int last = std::max(first, static_cast<int>(std::ceil(to)) - 1);
        share.clear();
        for (int j = first; j <= last; ++j) {
            share.push_back(
                std::max(0.0, std::min(to, j + 1.0) - std::max(from, static_cast<double>(j))));
        }
        double total = 0;
        for (const double s : share) {
            total += s;
        }
        std::uint32_t given = 0;
        std::size_t largest = 0;
        const std::size_t base = taps.weights.size();
        for (std::size_t k = 0; k < share.size(); ++k) {
            const auto w =
                total > 0 ? static_cast<std::uint32_t>(std::lround(share[k] / total * WEIGHT_ONE))
                          : (k == 0 ? WEIGHT_ONE : 0);
            taps.weights.push_back(w);
            given += w;
            if (share[k] > share[largest]) {
                largest = k;
            }
        }
        // Rounding leaves the sum a little off; the largest share absorbs the difference.
        taps.weights[base + largest] += WEIGHT_ONE - given;
        taps.first[static_cast<std::size_t>(i)] = first;
        taps.count[static_cast<std::size_t>(i)] = static_cast<int>(share.size());
    }
    return taps;
}

// Where stored pixel (x, y) lands upright: column cx + ux * x + uy * y, row cy + vx * x + vy * y.
struct Turn {
    bool quarter = false;
    int cx = 0, ux = 1, uy = 0;
    int cy = 0, vx = 0, vy = 1;
};

Turn turnFor(int orientation, int w, int h) {
    switch (orientation) {
    case 2:
        return {false, w - 1, -1, 0, 0, 0, 1};
    case 3:
        return {false, w - 1, -1, 0, h - 1, 0, -1};
    case 4:
        return {false, 0, 1, 0, h - 1, 0, -1};
    case 5:
        return {true, 0, 0, 1, 0, 1, 0};
    case 6:
        return {true, h - 1, 0, -1, 0, 1, 0};
    case 7:
        return {true, h - 1, 0, -1, w - 1, -1, 0};
    default:
        return {true, 0, 0, 1, w - 1, -1, 0};
    }
}

void copyTurned(const Plane& plane, const Turn& t, int x0, int x1, int y0, int y1, Plane& out) {
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* in = plane.row(y);
        for (int x = x0; x < x1; ++x) {
            out.row(t.cy + t.vx * x + t.vy * y)[t.cx + t.ux * x + t.uy * y] = in[x];
        }
    }
}

// Stored block (x, y) .. (x + 7, y + 7) of a quarter turn: each stored column becomes an upright
// row of 8 bytes, in stored row order or (when rows run backwards upright) reversed.
void transposeBlock(const Plane& plane, const Turn& t, int x, int y, Plane& out) {
    std::uint64_t rows[8];
    for (int r = 0; r < 8; ++r) {
        std::memcpy(&rows[r], plane.row(y + r) + x, 8);
    }
#if defined(__SSE2__)
    const auto load = [&](int r) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&rows[r]));
    };
    const __m128i t0 = _mm_unpacklo_epi8(load(0), load(1));
    const __m128i t1 = _mm_unpacklo_epi8(load(2), load(3));
    const __m128i t2 = _mm_unpacklo_epi8(load(4), load(5));
    const __m128i t3 = _mm_unpacklo_epi8(load(6), load(7));
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1);
    const __m128i u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3);
    const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
    const __m128i pairs[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2),
                              _mm_unpacklo_epi32(u1, u3), _mm_unpackhi_epi32(u1, u3)};
    std::uint64_t columns[8];
    for (int k = 0; k < 4; ++k) {
        columns[2 * k] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(pairs[k]));
        columns[2 * k + 1] =
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(pairs[k], 8)));
    }
#else
    std::uint64_t columns[8] = {};
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            columns[c] |= ((rows[r] >> (8 * c)) & 0xFF) << (8 * r);
        }
    }
#endif
    // Upright, stored row y lands in column cx + uy * y: forwards when uy is 1.
    const bool backwards = t.uy < 0;
    const int column = backwards ? t.cx - (y + 7) : t.cx + y;
    for (int c = 0; c < 8; ++c) {
        const std::uint64_t bytes = backwards ? __builtin_bswap64(columns[c]) : columns[c];
        std::memcpy(out.row(t.cy + t.vx * (x + c)) + column, &bytes, 8);
    }
}

} // namespace

void FreeBytes::operator()(std::uint8_t* bytes) const {
    std::free(bytes);
}

Plane Plane::allocate(int width, int height, std::ptrdiff_t minStride) {
    Plane plane;
    plane.width = width;
    plane.height = height;
    // Whole 16-pixel blocks: the encoder reads up to the next multiple of 8 (16 for 2x2 luma).
    plane.stride = std::max((static_cast<std::ptrdiff_t>(width) + 15) / 16 * 16, minStride);
    plane.pixels.reset(static_cast<std::uint8_t*>(
        largeBytes(static_cast<std::size_t>(plane.stride) * static_cast<std::size_t>(height))));
    return plane;
}

Plane reduced(const Plane& source, Window window, int targetWidth, int targetHeight,
              const RowsReady& ready) {
    Plane out = Plane::allocate(targetWidth, targetHeight);
    const Taps across = tapsFor(window.x, window.width, source.width, targetWidth);
    const Taps down = tapsFor(window.y, window.height, source.height, targetHeight);
    const int x0 = across.first.front();
    const int x1 = across.first.back() + across.count.back();
    // Each output row: its source rows summed with their weights, then across.
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(x1 - x0));
    std::size_t downAt = 0;
    for (int i = 0; i < targetHeight; ++i) {
        std::fill(sums.begin(), sums.end(), 0);
        const int first = down.first[static_cast<std::size_t>(i)];
        const int count = down.count[static_cast<std::size_t>(i)];
        if (ready) {
            ready(first + count);
        }
        for (int k = 0; k < count; ++k) {
            const std::uint32_t w = down.weights[downAt++];
            const std::uint8_t* in = source.row(first + k) + x0;
            std::uint32_t* sum = sums.data();
            for (int x = 0; x < x1 - x0; ++x) {
                sum[x] += w * in[x];
            }
        }
        std::uint8_t* line = out.row(i);
        std::size_t acrossAt = 0;
        for (int j = 0; j < targetWidth; ++j) {
            const std::uint32_t* sum =
                sums.data() + (across.first[static_cast<std::size_t>(j)] - x0);
            std::uint32_t value = 1u << (2 * WEIGHT_BITS - 1);
            for (int k = 0; k < across.count[static_cast<std::size_t>(j)]; ++k) {
                value += across.weights[acrossAt++] * sum[k];
            }
            line[j] = static_cast<std::uint8_t>(value >> (2 * WEIGHT_BITS));
        }
    }
    return out;
}

Plane turned(Plane plane, int orientation, const RowsReady& ready) {
    const auto readyFor = [&](int rows) {
        if (ready) {
            ready(rows);
        }
    };
    if (orientation <= 1 || orientation > 8) {
        readyFor(plane.height);
        return plane;
    }
    const Turn turn = turnFor(orientation, plane.width, plane.height);
    Plane out = turn.quarter ? Plane::allocate(plane.height, plane.width)
                             : Plane::allocate(plane.width, plane.height);
    if (!turn.quarter) {
        readyFor(plane.height);
        copyTurned(plane, turn, 0, plane.width, 0, plane.height, out);
        return out;
    }
    // Quarter turns move 8 x 8 blocks through registers; the edges that are no whole block go
    // pixel by pixel.
    const int blocksWide = plane.width / 8 * 8;
    const int blocksHigh = plane.height / 8 * 8;
    for (int y = 0; y < blocksHigh; y += 8) {
        readyFor(y + 8);
        for (int x = 0; x < blocksWide; x += 8) {
            transposeBlock(plane, turn, x, y, out);
        }
    }
    readyFor(plane.height);
    copyTurned(plane, turn, blocksWide, plane.width, 0, plane.height, out);
    copyTurned(plane, turn, 0, blocksWide, blocksHigh, plane.height, out);
    return out;
}

void padRows(Plane& plane) {
    if (plane.width < 1) {
        return;
    }
    for (int y = 0; y < plane.height; ++y) {
        std::uint8_t* line = plane.row(y);
        std::memset(line + plane.width, line[plane.width - 1],
                    static_cast<std::size_t>(plane.stride - plane.width));
    }
}

} // namespace ambertide::detail
