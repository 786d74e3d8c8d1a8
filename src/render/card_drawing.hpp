#pragma once
// Drawing of the two cards from an already decoded photo. Stateless.

#include "core/records.hpp"

#include <QImage>

namespace ambertide::detail {

// A drawn card and how tall the capitals of its text stand (0 without text).
struct DrawnCard {
    QImage image;
    int letterHeight = 0;
};

DrawnCard drawWallCard(const CardRenderInput& input, const QImage* photo);
DrawnCard drawScreenCard(const CardRenderInput& input, const QImage* photo);
QImage thumbnailOf(const QImage& card, int width);

} // namespace ambertide::detail
