#pragma once
// WebP decoding straight to a reduced size with libwebp's scaling decoder. Stateless.

#include "render/image_io_utils.hpp"

#include <optional>
#include <string_view>

namespace ambertide::detail {

struct WebpHeader {
    PixelSize size;
    bool lossless = false; // decoded through a full-size buffer whatever the output size
    bool animated = false;
};

std::optional<WebpHeader> webpHeader(std::string_view data);

// The still picture reduced to `target` (at most its own size), ARGB32 premultiplied when it has
// transparency, else RGB32; nothing when libwebp cannot decode it.
std::optional<QImage> decodeWebpReduced(std::string_view data, PixelSize target);

} // namespace ambertide::detail
