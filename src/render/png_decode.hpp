#pragma once
// PNG decoding straight to a reduced size with libpng: rows are reduced as they are read, so a
// large PNG is never held at full size. Stateless.

#include "render/image_io_utils.hpp"

#include <optional>
#include <string_view>

namespace ambertide::detail {

bool isPng(std::string_view data);

// The picture reduced to `target` (at most its own size), ARGB32 premultiplied when it has
// transparency, else RGB32; nothing when libpng cannot decode it.
std::optional<QImage> decodePngReduced(std::string_view data, PixelSize target);

} // namespace ambertide::detail
