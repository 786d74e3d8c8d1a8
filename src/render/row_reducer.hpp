#pragma once
// Reduces a picture that arrives one row at a time, so the full-size picture is never held: each
// output pixel is the average of the source pixels that fall into it (premultiplied, so
// transparent pixels lend no colour). One instance per decode; not thread-safe.

#include <QImage>
#include <cstdint>
#include <vector>

namespace ambertide::detail {

class RowReducer {
public:
    // `target` is at most the source size in both directions. The output is ARGB32 premultiplied
    // with `alpha`, else RGB32; null when it cannot be allocated.
    RowReducer(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, bool alpha);

    bool ready() const { return !out.isNull(); }
    // The next source row, `sourceWidth` pixels of 8-bit RGBA (not premultiplied).
    void addRow(const std::uint8_t* rgba);
    // The output; rows not reached stay black.
    QImage take() { return std::move(out); }

private:
    void flush();

    const int sourceWidth;
    const int sourceHeight;
    const bool alpha;
    QImage out;
    std::vector<int> column;          // output column of each source column
    std::vector<std::uint32_t> width; // source columns per output column
    std::vector<std::uint64_t> sums;  // premultiplied R, G, B, A per output column
    int sourceRow = 0;
    int outRow = 0;
    int rowsInSums = 0;
};

} // namespace ambertide::detail
