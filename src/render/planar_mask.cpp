#include "render/planar_mask.hpp"

#include "render/parallel_bands.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace ambertide {

namespace {

// The tent of half-width m = R + 1 (weights 1 .. m .. 1) is evaluated at every position with the
// second-difference recurrence T(c+1) = T(c) + D(c), D(c+1) = D(c) + p(c+m+1) - 2 p(c+1) +
// p(c-m+1), where p is the line read with its edges repeated (or zero beyond a placed mask):
// the cost per pixel does not depend on R.

// The starting T(0) and D(0) of one line read through `p`.
template <class Acc, class Read> void tentStart(int radius, Read p, Acc& t, Acc& d) {
    const int m = radius + 1;
    t = 0;
    d = 0;
    for (int k = -radius; k <= radius; ++k) {
        t += static_cast<Acc>(m - std::abs(k)) * p(k);
    }
    for (int j = 1; j <= m; ++j) {
        d += p(j);
    }
    for (int j = -radius; j <= 0; ++j) {
        d -= p(j);
    }
}

// floor(n / d) for 0 <= n < 2^63 without a division: a multiplication by a 64-bit reciprocal of
// d, rounded up, and a shift. With k = floor(log2 d) and M = floor(2^(64+k) / d) + 1 (below
// 2^64 unless d is a power of two, which is a plain shift), n M / 2^(64+k) exceeds n / d by
// less than n / 2^(64+k) < 1 / d, too little to reach the next whole number.
__extension__ using Wide = unsigned __int128; // GCC's and Clang's 128-bit product

class Divider {
public:
    explicit Divider(std::uint64_t d) : shift(63 - __builtin_clzll(d)), power((d & (d - 1)) == 0) {
        if (!power) {
            const Wide scale = static_cast<Wide>(1) << (64 + shift);
            multiplier = static_cast<std::uint64_t>(scale / d) + 1;
        }
    }

    std::uint64_t floorDiv(std::uint64_t n) const {
        if (power) {
            return n >> shift;
        }
        return static_cast<std::uint64_t>((static_cast<Wide>(n) * multiplier) >> 64) >> shift;
    }

private:
    int shift;
    bool power;
    std::uint64_t multiplier = 0;
};

// Where the blurred rows go: each output row is written once per map.
struct BlurTarget {
    std::uint8_t* pixels;
    const ByteMap* map;
};

// One blur: the source, its radius and how far the output reaches beyond the source (0 with
// repeated edges, the radius for a placed mask), and the outputs.
struct BlurJob {
    MaskView source;
    int radius = 1;
    int shift = 0;
    std::span<const BlurTarget> targets;

    int outWidth() const { return source.width + 2 * shift; }
    int outHeight() const { return source.height + 2 * shift; }
};

// Output rows [y0, y1). Vertical sums (exact, up to 255 m^2) are of type Col; the final sums
// (255 m^4) are 64-bit. STEP is the byte distance of samples in a source row.
template <class Col, int STEP, bool REPEAT> void blurRows(const BlurJob& job, int y0, int y1) {
    const MaskView& src = job.source;
    const int w = src.width;
    const int h = src.height;
    const int radius = job.radius;
    const int shift = job.shift;
    const int outW = job.outWidth();
    const int m = radius + 1;
    const std::int64_t m2 = static_cast<std::int64_t>(m) * m;
    const std::int64_t divisor = m2 * m2;
    const Divider divide(static_cast<std::uint64_t>(divisor));
    const std::vector<std::uint8_t> zeros(REPEAT ? 0 : static_cast<std::size_t>(w) * STEP, 0);
    // Source row of output row y + k.
    const auto rowAt = [&](int sy) -> const std::uint8_t* {
        if constexpr (REPEAT) {
            sy = std::clamp(sy, 0, h - 1);
        } else if (sy < 0 || sy >= h) {
            return zeros.data();
        }
        return src.data + static_cast<std::ptrdiff_t>(sy) * src.stride;
    };

    // The vertical sums T of one row, padded far enough for every read of the horizontal
    // recurrence (with the edge values, or zeros beyond a placed mask), and their differences D.
    const int pad = shift + m + 1;
    std::vector<Col> padded(static_cast<std::size_t>(w) + 2 * pad, 0);
    Col* t = padded.data() + pad;
    std::vector<Col> d(w, 0);
    // T(y0) and D(y0), a source row at a time.
    const auto accumulate = [&](int sy, Col weight, Col* into) {
        const std::uint8_t* row = rowAt(sy);
        if (!REPEAT && row == zeros.data()) {
            return;
        }
        for (int x = 0; x < w; ++x) {
            into[x] += weight * static_cast<Col>(row[x * STEP]);
        }
    };
    for (int k = -radius; k <= radius; ++k) {
        accumulate(y0 - shift + k, static_cast<Col>(m - std::abs(k)), t);
    }
    for (int j = 1; j <= m; ++j) {
        accumulate(y0 - shift + j, 1, d.data());
    }
    for (int j = -radius; j <= 0; ++j) {
        accumulate(y0 - shift + j, -1, d.data());
    }
    const Col* p = t;
    for (int y = y0; y < y1; ++y) {
        if constexpr (REPEAT) {
            std::fill(padded.begin(), padded.begin() + pad, t[0]);
            std::fill(padded.begin() + pad + w, padded.end(), t[w - 1]);
        }
        std::int64_t sum = 0;
        std::int64_t diff = 0;
        tentStart<std::int64_t>(
            radius, [&](int k) { return static_cast<std::int64_t>(p[k - shift]); }, sum, diff);
        std::uint8_t* first = job.targets[0].pixels + static_cast<std::size_t>(y) * outW;
        const ByteMap& firstMap = *job.targets[0].map;
        std::uint8_t* second = job.targets.size() > 1
                                   ? job.targets[1].pixels + static_cast<std::size_t>(y) * outW
                                   : nullptr;
        const ByteMap* secondMap = second != nullptr ? job.targets[1].map : nullptr;
        for (int x = 0; x < outW; ++x) {
            if (sum == 0 && diff == 0) {
                // Nothing within reach (T(x) = 0 only when the whole window is 0): zeros until a
                // value enters the window. Text and shadow masks are mostly such gaps.
                int next = x;
                while (next < outW && p[next - shift + m + 1] == 0) {
                    ++next;
                }
                std::fill(first + x, first + next, std::uint8_t{0});
                if (second != nullptr) {
                    std::fill(second + x, second + next, std::uint8_t{0});
                }
                if (next == outW) {
                    break;
                }
                x = next;
            }
            const auto q = static_cast<std::uint8_t>(
                std::min<std::uint64_t>(divide.floorDiv(sum + divisor / 2), 255));
            first[x] = firstMap[q];
            if (second != nullptr) {
                second[x] = (*secondMap)[q];
            }
            const int sx = x - shift;
            sum += diff;
            diff += static_cast<std::int64_t>(p[sx + m + 1]) -
                    2 * static_cast<std::int64_t>(p[sx + 1]) +
                    static_cast<std::int64_t>(p[sx - m + 1]);
        }
        const auto* a = rowAt(y - shift + m + 1);
        const auto* b = rowAt(y - shift + 1);
        const auto* c = rowAt(y - shift - m + 1);
        for (int x = 0; x < w; ++x) {
            t[x] += d[x];
            d[x] += static_cast<Col>(a[x * STEP]) - 2 * static_cast<Col>(b[x * STEP]) +
                    static_cast<Col>(c[x * STEP]);
        }
    }
}

template <class Col, bool REPEAT> void blurBand(const BlurJob& job, int y0, int y1) {
    if (job.source.step == 4) {
        blurRows<Col, 4, REPEAT>(job, y0, y1);
    } else {
        blurRows<Col, 1, REPEAT>(job, y0, y1);
    }
}

// Large masks are blurred in bands of rows on several threads; the result is the same.
template <bool REPEAT> void runBlur(const BlurJob& job) {
    constexpr std::size_t PIXELS_PER_BAND = 1 << 20;
    const int rows = job.outHeight();
    const int bands =
        bandCount(static_cast<std::size_t>(job.outWidth()) * rows, PIXELS_PER_BAND, rows);
    // 32-bit column sums while 255 (R + 1)^2 fits.
    const bool narrow = job.radius < 2800;
    forEachBand(rows, bands, [&job, narrow](int y0, int y1) {
        if (narrow) {
            blurBand<std::int32_t, REPEAT>(job, y0, y1);
        } else {
            blurBand<std::int64_t, REPEAT>(job, y0, y1);
        }
    });
}

int radiusOf(double sigma) {
    return std::max(static_cast<int>(std::ceil(sigma * 2.45)), 1);
}

const ByteMap& identityMap() {
    static const ByteMap map = [] {
        ByteMap m{};
        std::iota(m.begin(), m.end(), std::uint8_t{0});
        return m;
    }();
    return map;
}

} // namespace

MaskView viewOf(const PlanarMask& mask) {
    return {mask.pixels.data(), mask.width, mask.height, mask.width, 1};
}

ByteMap saturationMap(double factor) {
    ByteMap map{};
    for (int v = 0; v < 256; ++v) {
        map[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>(std::clamp(std::round(v * factor), 0.0, 255.0));
    }
    return map;
}

PlanarMask tentBlur(const PlanarMask& mask, double sigma) {
    if (mask.width <= 0 || mask.height <= 0 || !(sigma > 0)) {
        return mask;
    }
    PlanarMask out{std::vector<std::uint8_t>(mask.pixels.size()), mask.width, mask.height};
    const BlurTarget target{out.pixels.data(), &identityMap()};
    runBlur<true>({viewOf(mask), radiusOf(sigma), 0, std::span(&target, 1)});
    return out;
}

std::vector<PlacedMask> tentBlurPlaced(const MaskView& source, int left, int top, double sigma,
                                       std::span<const ByteMap* const> maps) {
    const int radius = radiusOf(sigma);
    const BlurJob shape{source, radius, radius, {}};
    std::vector<PlacedMask> results;
    std::vector<BlurTarget> targets;
    for (const ByteMap* map : maps) {
        PlacedMask& placed = results.emplace_back();
        placed.left = left - radius;
        placed.top = top - radius;
        if (source.width > 0 && source.height > 0) { // else an empty mask: nothing to spread
            placed.mask.width = shape.outWidth();
            placed.mask.height = shape.outHeight();
            placed.mask.pixels.resize(static_cast<std::size_t>(placed.mask.width) *
                                      placed.mask.height);
        }
        targets.push_back({placed.mask.pixels.data(), map});
    }
    if (source.width > 0 && source.height > 0 && !targets.empty()) {
        runBlur<false>({source, radius, radius, targets});
    }
    return results;
}

namespace {

// The tent weights that fall inside [begin, end) of a line `size` long with its edges repeated,
// for every position.
std::vector<std::int64_t> rectangleProfile(int size, int begin, int end, int radius) {
    const int m = radius + 1;
    std::vector<std::int64_t> profile(static_cast<std::size_t>(size), 0);
    for (int u = 0; u < size; ++u) {
        std::int64_t sum = 0;
        for (int k = -radius; k <= radius; ++k) {
            const int at = std::clamp(u + k, 0, size - 1);
            sum += at >= begin && at < end ? m - std::abs(k) : 0;
        }
        profile[static_cast<std::size_t>(u)] = sum;
    }
    return profile;
}

} // namespace

PlanarMask tentBlurOfRectangle(int width, int height, int left, int top, int rectWidth,
                               int rectHeight, std::uint8_t value, double sigma) {
    PlanarMask out{{}, std::max(width, 0), std::max(height, 0)};
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    const int x0 = std::clamp(left, 0, out.width);
    const int x1 = std::clamp(left + rectWidth, x0, out.width);
    const int y0 = std::clamp(top, 0, out.height);
    const int y1 = std::clamp(top + rectHeight, y0, out.height);
    if (!(sigma > 0)) {
        for (int y = y0; y < y1; ++y) {
            std::fill(out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width + x0,
                      out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width + x1, value);
        }
        return out;
    }
    const int radius = radiusOf(sigma);
    const std::int64_t m2 = static_cast<std::int64_t>(radius + 1) * (radius + 1);
    const std::int64_t divisor = m2 * m2;
    // The blurred sum at (x, y) is value x across(x) x down(y), exactly: rows with the same
    // profile value are the same row, and runs of one value along a row one quotient.
    const auto across = rectangleProfile(out.width, x0, x1, radius);
    const auto down = rectangleProfile(out.height, y0, y1, radius);
    for (int y = 0; y < out.height; ++y) {
        std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
        if (y > 0 && down[static_cast<std::size_t>(y)] == down[static_cast<std::size_t>(y) - 1]) {
            std::copy_n(row - out.width, out.width, row);
            continue;
        }
        const std::int64_t weight = value * down[static_cast<std::size_t>(y)];
        std::int64_t previous = -1;
        std::uint8_t quotient = 0;
        for (int x = 0; x < out.width; ++x) {
            const std::int64_t sum = weight * across[static_cast<std::size_t>(x)];
            if (sum != previous) {
                previous = sum;
                quotient = static_cast<std::uint8_t>((sum + divisor / 2) / divisor);
            }
            row[x] = quotient;
        }
    }
    return out;
}

PlanarMask saturateMultiply(PlanarMask mask, double factor) {
    const ByteMap table = saturationMap(factor);
    std::uint8_t* bytes = mask.pixels.data();
    const std::size_t count = mask.pixels.size();
    std::size_t i = 0;
    // Masks are mostly zero, and zero times any factor stays zero: eight zeros at a time are
    // left as they are.
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        if (word != 0) {
            for (std::size_t k = i; k < i + 8; ++k) {
                bytes[k] = table[bytes[k]];
            }
        }
    }
    for (; i < count; ++i) {
        bytes[i] = table[bytes[i]];
    }
    return mask;
}

} // namespace ambertide
