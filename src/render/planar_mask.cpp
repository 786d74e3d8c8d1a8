#include "render/planar_mask.hpp"

#include <algorithm>
#include <cmath>

namespace ambertide {

namespace {

// Tent of half-width m = R + 1 (weights 1 .. m .. 1) at every position of one line, computed
// with the second-difference recurrence T(c+1) = T(c) + D(c), D(c+1) = D(c) + p[c+m+1] -
// 2 p[c+1] + p[c-m+1], where p repeats the edge values. `at(i)` reads the line's value i.
template <class Read, class Write> void tentLine(int n, int radius, Read at, Write put) {
    const int m = radius + 1;
    const auto p = [&](int i) { return at(std::clamp(i, 0, n - 1)); };
    std::int64_t t = 0;
    for (int k = -radius; k <= radius; ++k) {
        t += static_cast<std::int64_t>(m - std::abs(k)) * p(k);
    }
    std::int64_t d = 0;
    for (int j = 1; j <= m; ++j) {
        d += p(j);
    }
    for (int j = -radius; j <= 0; ++j) {
        d -= p(j);
    }
    for (int c = 0; c < n; ++c) {
        put(c, t);
        t += d;
        d += p(c + m + 1) - 2 * p(c + 1) + p(c - m + 1);
    }
}

} // namespace

PlanarMask tentBlur(const PlanarMask& mask, double sigma) {
    if (mask.width <= 0 || mask.height <= 0 || !(sigma > 0)) {
        return mask;
    }
    const int radius = std::max(static_cast<int>(std::ceil(sigma * 2.45)), 1);
    const std::int64_t m = radius + 1;
    const std::int64_t divisor = m * m * m * m;
    const int w = mask.width;
    const int h = mask.height;
    const auto* in = mask.pixels.data();

    // Vertical pass, one output row at a time, running per column; then the horizontal pass on
    // that row. Sums stay exact integers until the single rounding at the end.
    PlanarMask out{std::vector<std::uint8_t>(mask.pixels.size()), w, h};
    std::vector<std::int64_t> t(w, 0);
    std::vector<std::int64_t> d(w, 0);
    const auto px = [&](int x, int y) -> std::int64_t {
        return in[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w + x];
    };
    for (int x = 0; x < w; ++x) {
        for (int k = -radius; k <= radius; ++k) {
            t[x] += (m - std::abs(k)) * px(x, k);
        }
        for (int j = 1; j <= m; ++j) {
            d[x] += px(x, j);
        }
        for (int j = -radius; j <= 0; ++j) {
            d[x] -= px(x, j);
        }
    }
    const int mi = static_cast<int>(m);
    for (int y = 0; y < h; ++y) {
        auto* row = out.pixels.data() + static_cast<std::size_t>(y) * w;
        tentLine(
            w, radius, [&](int x) { return t[x]; },
            [&](int x, std::int64_t sum) {
                row[x] = static_cast<std::uint8_t>((sum + divisor / 2) / divisor);
            });
        const auto* a = in + static_cast<std::size_t>(std::clamp(y + mi + 1, 0, h - 1)) * w;
        const auto* b = in + static_cast<std::size_t>(std::clamp(y + 1, 0, h - 1)) * w;
        const auto* c = in + static_cast<std::size_t>(std::clamp(y - mi + 1, 0, h - 1)) * w;
        for (int x = 0; x < w; ++x) {
            t[x] += d[x];
            d[x] += a[x] - 2 * b[x] + c[x];
        }
    }
    return out;
}

PlanarMask saturateMultiply(const PlanarMask& mask, double factor) {
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        table[v] = static_cast<std::uint8_t>(std::clamp(std::round(v * factor), 0.0, 255.0));
    }
    PlanarMask out{mask.pixels, mask.width, mask.height};
    for (auto& v : out.pixels) {
        v = table[v];
    }
    return out;
}

} // namespace ambertide
