#pragma once
// Rendering needs no window or display: processes that render call this before creating their
// Qt application object, from the main thread.

#include <cstdlib>

namespace ambertide {

// Selects Qt's offscreen platform unless one is already chosen.
inline void preferOffscreenPlatform() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

} // namespace ambertide
