#pragma once
// Drawing of the two cards from an already decoded photo. Stateless.

#include "core/records.hpp"

#include <QImage>
#include <functional>

namespace ambertide::detail {

// A drawn card and how tall the capitals of its text stand (0 without text).
struct DrawnCard {
    QImage image;
    int letterHeight = 0;
};

// The decoded photo of an input with one, asked for only once the card's text is laid out, so that
// the photo can be decoded beside that work; null draws the card without it.
using PhotoSource = std::function<const QImage*()>;

DrawnCard drawWallCard(const CardRenderInput& input, const PhotoSource& photo);
DrawnCard drawScreenCard(const CardRenderInput& input, const PhotoSource& photo);
QImage thumbnailOf(const QImage& card, int width);

} // namespace ambertide::detail
