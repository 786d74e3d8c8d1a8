#include "render/planar_mask.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <thread>

namespace ambertide {

namespace {

// The tent of half-width m = R + 1 (weights 1 .. m .. 1) is evaluated at every position with the
// second-difference recurrence T(c+1) = T(c) + D(c), D(c+1) = D(c) + p(c+m+1) - 2 p(c+1) +
// p(c-m+1), where p repeats the edge values: the cost per pixel does not depend on R.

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

// floor(n / d) for results 0..255 without an integer division: the estimate from the reciprocal
// is off by at most one, and corrected exactly.
inline std::uint8_t roundedQuotient(std::int64_t n, std::int64_t d, double inverse) {
    auto q = static_cast<std::int64_t>(static_cast<double>(n) * inverse);
    if (q * d > n) {
        --q;
    } else if ((q + 1) * d <= n) {
        ++q;
    }
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(q, 0, 255));
}

// Rows [y0, y1) of the blur into `out`. Vertical sums (exact, up to 255 m^2) are of type Col;
// the final sums (255 m^4) are 64-bit.
template <class Col>
void tentBlurRows(const PlanarMask& mask, int radius, int y0, int y1, PlanarMask& out) {
    const int w = mask.width;
    const int h = mask.height;
    const int m = radius + 1;
    const std::int64_t m2 = static_cast<std::int64_t>(m) * m;
    const std::int64_t divisor = m2 * m2;
    const double inverse = 1.0 / static_cast<double>(divisor);
    const auto* in = mask.pixels.data();
    const auto rowAt = [&](int y) {
        return in + static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w;
    };

    std::vector<Col> t(w);
    std::vector<Col> d(w);
    for (int x = 0; x < w; ++x) {
        tentStart<Col>(
            radius, [&](int k) { return static_cast<Col>(rowAt(y0 + k)[x]); }, t[x], d[x]);
    }
    // One vertically blurred row, its edges repeated m + 1 times on both sides.
    std::vector<std::int64_t> padded(static_cast<std::size_t>(w) + 2 * (m + 1));
    for (int y = y0; y < y1; ++y) {
        std::fill_n(padded.begin(), m + 1, t[0]);
        std::copy(t.begin(), t.end(), padded.begin() + m + 1);
        std::fill(padded.begin() + m + 1 + w, padded.end(), t[w - 1]);
        const std::int64_t* p = padded.data() + m + 1;
        std::int64_t sum = 0;
        std::int64_t diff = 0;
        tentStart<std::int64_t>(
            radius, [&](int x) { return p[x]; }, sum, diff);
        auto* row = out.pixels.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            if (sum == 0 && diff == 0) {
                // Nothing within reach (T(x) = 0 only when the whole window is 0): zeros until a
                // value enters the window. Text and shadow masks are mostly such gaps.
                int next = x;
                while (next < w && p[next + m + 1] == 0) {
                    ++next;
                }
                std::fill(row + x, row + next, std::uint8_t{0});
                if (next == w) {
                    break;
                }
                x = next;
            }
            row[x] = roundedQuotient(sum + divisor / 2, divisor, inverse);
            sum += diff;
            diff += p[x + m + 1] - 2 * p[x + 1] + p[x - m + 1];
        }
        const auto* a = rowAt(y + m + 1);
        const auto* b = rowAt(y + 1);
        const auto* c = rowAt(y - m + 1);
        for (int x = 0; x < w; ++x) {
            t[x] += d[x];
            d[x] += static_cast<Col>(a[x]) - 2 * static_cast<Col>(b[x]) + static_cast<Col>(c[x]);
        }
    }
}

// Large masks are blurred in bands of rows on several threads; the result is the same.
template <class Col> PlanarMask tentBlurWith(const PlanarMask& mask, int radius) {
    constexpr std::size_t PIXELS_PER_BAND = 1 << 20;
    constexpr unsigned MAX_BANDS = 8;
    PlanarMask out{std::vector<std::uint8_t>(mask.pixels.size()), mask.width, mask.height};
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    const auto wanted = static_cast<unsigned>(mask.pixels.size() / PIXELS_PER_BAND);
    const int bands = static_cast<int>(std::clamp(std::min(wanted, std::min(cores, MAX_BANDS)), 1u,
                                                  static_cast<unsigned>(mask.height)));
    std::vector<std::future<void>> helpers;
    for (int i = 1; i < bands; ++i) {
        const int y0 = mask.height * i / bands;
        const int y1 = mask.height * (i + 1) / bands;
        helpers.push_back(std::async(
            std::launch::async, [&, y0, y1] { tentBlurRows<Col>(mask, radius, y0, y1, out); }));
    }
    tentBlurRows<Col>(mask, radius, 0, mask.height / bands, out);
    for (auto& helper : helpers) {
        helper.get();
    }
    return out;
}

} // namespace

PlanarMask tentBlur(const PlanarMask& mask, double sigma) {
    if (mask.width <= 0 || mask.height <= 0 || !(sigma > 0)) {
        return mask;
    }
    const int radius = std::max(static_cast<int>(std::ceil(sigma * 2.45)), 1);
    // 32-bit column sums while 255 (R + 1)^2 fits.
    if (radius < 2800) {
        return tentBlurWith<std::int32_t>(mask, radius);
    }
    return tentBlurWith<std::int64_t>(mask, radius);
}

PlanarMask saturateMultiply(PlanarMask mask, double factor) {
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        table[v] = static_cast<std::uint8_t>(std::clamp(std::round(v * factor), 0.0, 255.0));
    }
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
