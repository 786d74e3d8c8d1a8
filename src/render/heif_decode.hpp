#pragma once
// HEIC/HEIF through libheif, which applies the file's own rotation and mirroring. Stateless.

#include "render/image_io_utils.hpp"

#include <optional>

namespace ambertide::detail {

std::optional<PixelSize> heifSize(std::string_view data);
std::optional<QImage> decodeHeif(std::string_view data);

} // namespace ambertide::detail
