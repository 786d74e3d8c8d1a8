#pragma once
// Photo intake of YCbCr JPEGs straight from planes to planes: the display JPEG and thumbnail
// without an RGB copy of the photo. Stateless.

#include <optional>
#include <string>
#include <string_view>

namespace ambertide::detail {

struct IntakeTargets {
    int displayMaxEdge = 0;
    int displayQuality = 0;
    int thumbnailEdge = 0;
    int thumbnailQuality = 0;
};

struct IntakeJpegs {
    std::string display;
    std::string thumbnail;
    int width = 0; // of the display image
    int height = 0;
};

// The display JPEG (upright, longer edge at most `displayMaxEdge`) and the cover-fitted square
// thumbnail of a JPEG; nothing when the photo needs the general path (other colour spaces and
// samplings, odd sizes, photos smaller than the thumbnail, data the decoder cannot read).
// Throws UnsupportedImageError::tooLarge before decoding past the limits, unreadable when the
// coded data is cut off or corrupt, and ShowError internalError when encoding fails.
std::optional<IntakeJpegs> intakeJpeg(std::string_view data, const IntakeTargets& targets);

} // namespace ambertide::detail
