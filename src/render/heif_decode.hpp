#pragma once
// HEIC/HEIF through libheif, which applies the file's own rotation and mirroring. Stateless.

#include "render/image_io_utils.hpp"

#include <optional>

namespace ambertide::detail {

std::optional<PixelSize> heifSize(std::string_view data);
// The primary image reduced to `target` (at most its own size); nothing when libheif cannot
// decode it. Fails with UnsupportedImageError::tooLarge before decoding one that would pass the
// decode budget.
std::optional<QImage> decodeHeifReduced(std::string_view data, PixelSize target);

} // namespace ambertide::detail
