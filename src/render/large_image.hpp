#pragma once
// Images of many megabytes that are written once: cards and their text layers. Stateless: any
// thread may call it.

#include <QImage>

namespace ambertide {

// An uninitialised 32-bit premultiplied image, backed by transparent huge pages where the system
// offers them: it faults in a few dozen times instead of thousands. Throws when it cannot be
// made.
QImage largeImage(int width, int height);

} // namespace ambertide
