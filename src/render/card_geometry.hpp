#pragma once
// Where the photo and the text go on the wall and screen cards. Pure functions.

#include "core/enums.hpp"
#include "render/text_layout.hpp"

#include <cstdint>

namespace ambertide {

// Text box of the wall card, with or without a photo behind the text.
Box wallTextBox(int wallWidth, int wallHeight, bool withPhoto);

Box screenTextBoxWithoutPhoto();

struct ScreenPlacement {
    bool stacked = false; // photo above the text; else photo left, text right
    Box photo;            // where the photo is drawn, at exactly this size
    Box text;

    bool operator==(const ScreenPlacement&) const = default;
};

// The screen card's photo rectangle and text box for a photo of this upright size.
ScreenPlacement screenPlacement(std::int64_t photoWidth, std::int64_t photoHeight,
                                CardLayout layout);

// Screen photo shadow: mask margin, its offset from the photo and its blur.
inline constexpr int PHOTO_SHADOW_MARGIN = 60;
inline constexpr int PHOTO_SHADOW_DX = -48;
inline constexpr int PHOTO_SHADOW_DY = -42;
inline constexpr int PHOTO_SHADOW_ALPHA = 153;
inline constexpr double PHOTO_SHADOW_SIGMA = 24;

} // namespace ambertide
