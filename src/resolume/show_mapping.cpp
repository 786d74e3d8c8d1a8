/*
 * Turns configuration values into layers and slots, and compares clip paths after standardising
 * both sides, so that different spellings of one path can match.
 */
#include "resolume/show_mapping.hpp"

#include "core/paths.hpp"

#include <algorithm>
#include <limits>

namespace ambertide {

std::array<Surface, 2> surfacesFor(const AppConfig& config) {
    return {{
        {SurfaceId::Wall, config.wallLayer, config.wallStartSlot, config.wallClearClip,
         "AMBERTIDE WALL"},
        {SurfaceId::Screen, config.screenLayer, config.screenStartSlot, config.screenClearClip,
         "AMBERTIDE 4K"},
    }};
}

std::int64_t rotatingSlotCount(const AppConfig& config) {
    return std::min(config.wallClipCount, config.screenClipCount);
}

const char* surfaceLabel(SurfaceId id) {
    return id == SurfaceId::Wall ? "Wall" : "4K";
}

// Two absent paths do not match, so a clip without a file never passes for a loaded card.
bool samePath(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b || a->empty() || b->empty()) {
        return false;
    }
    return standardizedPath(*a) == standardizedPath(*b);
}

bool inDir(const std::optional<std::string>& path, const std::string& directory) {
    if (!path || path->empty()) {
        return false;
    }
    std::string file = standardizedPath(*path);
    std::string dir = standardizedPath(directory);
    // The closing slash keeps "/cards2/a.png" from matching the directory "/cards".
    std::string prefix = dir.ends_with('/') ? dir : dir + "/";
    if (!file.starts_with(prefix) || file.size() == prefix.size()) {
        return false;
    }
    auto slash = file.rfind('/');
    // For a file in the root, such as "/a.png", the slash is at 0 and substr would give an empty
    // parent, so "/" is named outright.
    std::string parent = slash == 0 ? "/" : file.substr(0, slash);
    return parent == dir;
}

std::string lastPathComponent(const std::optional<std::string>& path) {
    if (!path) {
        return {};
    }
    std::string standard = standardizedPath(*path);
    auto slash = standard.rfind('/');
    return slash == std::string::npos ? standard : standard.substr(slash + 1);
}

// Clamped while still 64 bits wide: 4294967297 becomes 2147483647, where a bare cast would give 1.
int resolumeNumber(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

} // namespace ambertide
