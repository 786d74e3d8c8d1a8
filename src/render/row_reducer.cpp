/*
 * Shrinks a picture by box averaging. The constructor maps source columns to output columns,
 * addRow adds each row into per-column sums, and flush turns the sums into one output line
 * whenever the rows move on to the next. Rows must arrive top to bottom, and the target must not
 * exceed the source, or some output columns would have no pixels to average.
 */
#include "render/row_reducer.hpp"

#include <algorithm>

namespace ambertide::detail {

RowReducer::RowReducer(int fromWidth, int fromHeight, int targetWidth, int targetHeight,
                       bool withAlpha)
    : sourceWidth(fromWidth), sourceHeight(fromHeight), alpha(withAlpha),
      out(targetWidth, targetHeight,
          alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32),
      column(static_cast<std::size_t>(sourceWidth)),
      width(static_cast<std::size_t>(targetWidth), 0),
      sums(static_cast<std::size_t>(targetWidth) * 4, 0) {
    if (out.isNull()) {
        return;
    }
    out.fill(Qt::black);
    // Going from 5 columns to 2, x * 2 / 5 gives 0, 0, 0, 1, 1, so the widths are 3 and 2.
    for (int x = 0; x < sourceWidth; ++x) {
        const auto target =
            static_cast<int>(static_cast<std::int64_t>(x) * targetWidth / sourceWidth);
        column[static_cast<std::size_t>(x)] = target;
        ++width[static_cast<std::size_t>(target)];
    }
}

void RowReducer::addRow(const std::uint8_t* rgba) {
    if (out.isNull() || sourceRow >= sourceHeight) {
        return;
    }
    const auto target =
        static_cast<int>(static_cast<std::int64_t>(sourceRow) * out.height() / sourceHeight);
    // The finished line must be written before outRow changes, since flush writes to outRow.
    if (target != outRow) {
        flush();
        outRow = target;
    }
    for (int x = 0; x < sourceWidth; ++x) {
        const std::uint8_t* p = rgba + static_cast<std::ptrdiff_t>(x) * 4;
        std::uint64_t* sum =
            &sums[static_cast<std::size_t>(column[static_cast<std::size_t>(x)]) * 4];
        const std::uint32_t a = alpha ? p[3] : 255;
        sum[0] += p[0] * a;
        sum[1] += p[1] * a;
        sum[2] += p[2] * a;
        sum[3] += a;
    }
    ++rowsInSums;
    // No later row would trigger the flush of the last line, so it happens here.
    if (++sourceRow == sourceHeight) {
        flush();
    }
}

void RowReducer::flush() {
    if (rowsInSums == 0) {
        return;
    }
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(outRow));
    for (int x = 0; x < out.width(); ++x) {
        std::uint64_t* sum = &sums[static_cast<std::size_t>(x) * 4];
        // An opaque pixel of red 200 beside a transparent one sums to 51000 with count 2: red
        // becomes (51000 + 255) / 510 = 100 and alpha (255 + 1) / 2 = 128.
        const std::uint64_t count = std::uint64_t{width[static_cast<std::size_t>(x)]} * rowsInSums;
        // Sums of colour times alpha: dividing by 255 more gives premultiplied components.
        const auto channel = [&](std::uint64_t total) {
            return static_cast<int>(
                std::min<std::uint64_t>(255, (total + count * 255 / 2) / (count * 255)));
        };
        const int a = static_cast<int>((sum[3] + count / 2) / count);
        line[x] = alpha ? qRgba(channel(sum[0]), channel(sum[1]), channel(sum[2]), a)
                        : qRgb(channel(sum[0]), channel(sum[1]), channel(sum[2]));
        std::fill(sum, sum + 4, 0);
    }
    rowsInSums = 0;
}

} // namespace ambertide::detail
