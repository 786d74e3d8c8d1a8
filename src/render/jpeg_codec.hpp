#pragma once
// libjpeg-turbo decoding with DCT scaling and encoding straight from 32-bit pixels. Stateless.

#include "render/jpeg_support.hpp"

#include <QImage>
#include <optional>
#include <string>
#include <string_view>

namespace ambertide::detail {

bool isJpeg(std::string_view data);

// Decodes into `image` at the smallest DCT scale (n/8) whose longer edge still reaches
// `minEdge`, turned upright by EXIF orientation `orientation` while decoding, as RGB32; `failed`
// when it cannot, `damaged` when the coded data is cut off or corrupt. Refused before decoding
// (tooLarge): more than MAX_PHOTO_PIXELS, or progressive coefficients past DECODE_BUDGET_BYTES.
JpegDecode decodeJpegUpright(std::string_view data, int minEdge, int orientation, QImage& image);

// Decodes all the coded data at the smallest scale, in its own colours, only to see whether it
// is whole: `damaged` when data is missing or corrupt, `decoded` when it is whole.
JpegDecode checkJpegData(std::string_view data);

// Baseline JPEG of an opaque RGB32/ARGB32 image; empty on failure.
std::optional<std::string> encodeJpeg(const QImage& image, int quality);

} // namespace ambertide::detail
