#pragma once
// 8-bit YCbCr planes as the JPEG codec reads and writes them, and their area-average reduction.
// Plain values and stateless functions: safe on any thread for planes it does not share.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace ambertide::detail {

struct FreeBytes {
    void operator()(std::uint8_t* bytes) const;
};

// One channel, rows `stride` bytes apart. The stride leaves room for the encoder's block
// padding; allocation leaves the bytes unset (every one is written before it is read).
struct Plane {
    std::unique_ptr<std::uint8_t[], FreeBytes> pixels;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    // At least `minStride` bytes a row, for decoders that write whole blocks.
    static Plane allocate(int width, int height, std::ptrdiff_t minStride = 0);
    bool empty() const { return pixels == nullptr; }
    std::uint8_t* row(int y) { return pixels.get() + y * stride; }
    const std::uint8_t* row(int y) const { return pixels.get() + y * stride; }
};

// Luma at full size, Cb and Cr at half size in both directions (4:2:0).
struct YccPlanes {
    Plane y;
    Plane cb;
    Plane cr;
};

// The window (x, y, width, height; in source pixels, fractional) of `source`, reduced to
// targetWidth x targetHeight: each output pixel is the area-weighted average of the source
// pixels it covers. The window lies inside the plane and is at least the target's size.
struct Window {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
// Called with a number of source rows before they are read, for planes still being decoded;
// returns once that many are in.
using RowsReady = std::function<void(int rows)>;

Plane reduced(const Plane& source, Window window, int targetWidth, int targetHeight,
              const RowsReady& ready = {});

// The plane as EXIF orientation `orientation` (1..8) shows it; 1 moves it unchanged.
Plane turned(Plane plane, int orientation, const RowsReady& ready = {});

// Fills the stride beyond each row's width with its last pixel, as the encoder's padding.
void padRows(Plane& plane);

} // namespace ambertide::detail
