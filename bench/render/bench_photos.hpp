#pragma once
// The photos every render and intake benchmark uses.

#include "fixtures.hpp"

#include <string>

namespace ambertide::bench {

struct BenchPhoto {
    const char* name;
    int width;
    int height;
    int orientation;
};

// What a phone sends once the browser app has scaled its photo down.
inline constexpr BenchPhoto SMALL_1MP{"small-1mp.jpg", 1280, 960, 1};
inline constexpr BenchPhoto LANDSCAPE_12MP{"landscape-12mp.jpg", 4032, 3024, 1};
inline constexpr BenchPhoto PORTRAIT_12MP{"portrait-12mp.jpg", 3024, 4032, 1};
// Stored sideways, as phones do, with EXIF orientation 6.
inline constexpr BenchPhoto ROTATED_12MP{"rotated-12mp.jpg", 4032, 3024, 6};
inline constexpr BenchPhoto ROTATED_48MP{"rotated-48mp.jpg", 8000, 6000, 6};

inline std::string photoBytes(const BenchPhoto& photo) {
    return fixtures::jpegWithOrientation(fixtures::photoLike(photo.width, photo.height),
                                         photo.orientation, 90);
}

} // namespace ambertide::bench
