#pragma once
// Drawing of the two cards from an already decoded photo. Stateless.

#include "core/records.hpp"

#include <QImage>

namespace ambertide::detail {

QImage drawWallCard(const CardRenderInput& input, const QImage* photo);
QImage drawScreenCard(const CardRenderInput& input, const QImage* photo);
QImage thumbnailOf(const QImage& card, int width);

} // namespace ambertide::detail
