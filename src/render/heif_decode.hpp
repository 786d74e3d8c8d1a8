#pragma once
// HEIC/HEIF through libheif, which applies the file's own rotation and mirroring. Stateless.

#include "render/image_io_utils.hpp"

#include <optional>

namespace ambertide::detail {

// Decoding stops at images whose full-size pixels would take more than this (a 48-megapixel
// photo takes about 200 MB): a small file can declare a picture of billions of pixels.
inline constexpr int DECODE_LIMIT_MB = 1024;

std::optional<PixelSize> heifSize(std::string_view data);
std::optional<QImage> decodeHeif(std::string_view data);

} // namespace ambertide::detail
