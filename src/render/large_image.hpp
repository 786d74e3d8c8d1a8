#pragma once
// Images of many megabytes that are written once: cards, their text layers and decoded photos.
// Stateless: any thread may call it.

#include <QImage>

namespace ambertide {

// An uninitialised 32-bit image (premultiplied unless told), backed by transparent huge pages
// where the system offers them: it faults in a few dozen times instead of thousands. Throws when
// it cannot be made.
QImage largeImage(int width, int height,
                  QImage::Format format = QImage::Format_ARGB32_Premultiplied);

} // namespace ambertide
