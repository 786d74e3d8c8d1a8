/*
 * Works out whole-pixel rectangles for photo and text. Sizes are rounded before positions are
 * derived from them, so the boxes fit the sizes that are drawn.
 */
#include "render/card_geometry.hpp"

#include "render/card_files.hpp"

#include <algorithm>
#include <cmath>

namespace ambertide {

namespace {

int roundToInt(double v) {
    return static_cast<int>(std::lround(v));
}

// For a wall of 1920 x 1080 with shares 0.9 and 0.66 this gives 1728 x 713, at left 96 and top
// 183.5 rounded up to 184.
Box centred(int canvasWidth, int canvasHeight, double widthShare, double heightShare) {
    const int width = roundToInt(canvasWidth * widthShare);
    const int height = roundToInt(canvasHeight * heightShare);
    return {roundToInt((canvasWidth - width) / 2.0), roundToInt((canvasHeight - height) / 2.0),
            width, height};
}

} // namespace

Box wallTextBox(int wallWidth, int wallHeight, bool withPhoto) {
    return withPhoto ? centred(wallWidth, wallHeight, 0.9, 0.66)
                     : centred(wallWidth, wallHeight, 0.94, 0.84);
}

Box screenTextBoxWithoutPhoto() {
    return {192, 195, 3456, 1771};
}

ScreenPlacement screenPlacement(std::int64_t photoWidth, std::int64_t photoHeight,
                                CardLayout layout) {
    // A size of zero or less counts as 1, which keeps the divisions below defined.
    const double pw = static_cast<double>(std::max<std::int64_t>(photoWidth, 1));
    const double ph = static_cast<double>(std::max<std::int64_t>(photoHeight, 1));
    ScreenPlacement placement;
    placement.stacked =
        layout == CardLayout::Stacked || (layout == CardLayout::Auto && pw / ph >= 1.15);
    const double maxWidth = placement.stacked ? 3620 : 1810;
    const double maxHeight = placement.stacked ? 1280 : 1940;
    // The tighter limit wins, and small photos are enlarged. A 4000 x 3000 photo is stacked,
    // scales by 1280 / 3000 to 1707 x 1280 and leaves text from row 1480, 570 high.
    const double s = std::min(maxWidth / pw, maxHeight / ph);
    const int dw = std::max(roundToInt(pw * s), 1);
    const int dh = std::max(roundToInt(ph * s), 1);
    if (placement.stacked) {
        const int x = roundToInt((SCREEN_CARD_WIDTH - dw) / 2.0);
        const int y = 110;
        placement.photo = {x, y, dw, dh};
        const int textTop = y + dh + 90;
        placement.text = {110, textTop, 3620, 2050 - textTop};
    } else {
        const int x = 110;
        const int y = roundToInt((SCREEN_CARD_HEIGHT - dh) / 2.0);
        placement.photo = {x, y, dw, dh};
        const int textLeft = x + dw + 90;
        // A 3000 x 4000 photo becomes 1455 x 1940, so the text starts at 1655 and is 2075 wide.
        placement.text = {textLeft, 110, 3730 - textLeft, 1940};
    }
    return placement;
}

} // namespace ambertide
