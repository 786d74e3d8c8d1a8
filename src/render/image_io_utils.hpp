#pragma once
// Decoding photos the right way up, PNG and JPEG encoding, and masks from and to images.
// Stateless: every operation may run on any thread concurrently with others. Images created
// here are 8-bit premultiplied (QImage::Format_ARGB32_Premultiplied; opaque photos RGB32).

#include "render/atomic_write.hpp"
#include "render/image_checks.hpp"
#include "render/planar_mask.hpp"

#include <QImage>
#include <cstdint>
#include <string>
#include <string_view>

namespace ambertide {

// A few bytes of file can declare billions of pixels. Photos declaring more than any phone
// camera makes are refused before decoding (UnsupportedImageError::tooLarge).
inline constexpr std::int64_t MAX_PHOTO_PIXELS = 100'000'000;
// What one decode may hold beside its reduced output: full-size buffers (lossless WebP, HEIC, a
// progressive JPEG's coefficients) past this are refused, so an intake stays within 400 MB.
inline constexpr std::int64_t DECODE_BUDGET_BYTES = std::int64_t{288} << 20;

struct PixelSize {
    int width = 0;
    int height = 0;

    bool operator==(const PixelSize&) const = default;
};

// Size after EXIF orientation, from the header only; fails with UnsupportedImageError.
PixelSize readUprightSize(std::string_view data);

// Fails with UnsupportedImageError::tooLarge when the size passes MAX_PHOTO_PIXELS.
void checkPhotoPixels(PixelSize size);

// The size with the longer edge at most `maxEdge`, the other in proportion, rounded.
PixelSize reducedSize(PixelSize size, int maxEdge);

// EXIF orientation of the first image (1 when absent), from the header only.
int readOrientation(std::string_view data);

// The image turned by EXIF orientation 2..8 (above 8 counts as 8) onto opaque black; below 2
// the same image is returned.
QImage drawUpright(const QImage& image, int orientation);

// The first image, upright, reduced so that its longer edge is at most `maxEdge`, decoded at that
// size where the format allows; fails with UnsupportedImageError (tooLarge before decoding
// anything that would pass the limits above; unreadable when the data is cut off or corrupt, so
// that part of the picture would be made up).
QImage decodeUpright(std::string_view data, int maxEdge);

// Fails with ShowError internalError.
std::string pngData(const QImage& image);
std::string jpegData(const QImage& image, int quality);

PlanarMask alphaMask(const QImage& image);
// Mask bytes as alpha over one colour (components 0..1), premultiplied.
QImage imageFromMask(const PlanarMask& mask, double red, double green, double blue);

// `image` scaled with high-quality interpolation to exactly width x height.
QImage scaledSmooth(const QImage& image, int width, int height);

// The centred part of an imageWidth x imageHeight picture that stays visible when it is
// cover-fitted into width x height.
struct CoverWindow {
    int x;
    int y;
    int width;
    int height;
};
CoverWindow coverWindow(int imageWidth, int imageHeight, int width, int height);

// `image` cover-fitted into width x height: scaled to cover it, centred, the rest cropped.
QImage coverFitted(const QImage& image, int width, int height);

// The image over opaque black: transparent areas become black.
QImage flattenedOnBlack(const QImage& image);

} // namespace ambertide
