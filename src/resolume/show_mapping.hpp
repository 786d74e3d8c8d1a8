#pragma once
// How the configuration maps onto the composition: the two surfaces, the rotating slot count and
// the path comparisons used to recognise Ambertide's own files. Pure functions.

#include "core/config.hpp"
#include "core/enums.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ambertide {

// One output surface and its layer, rotating slots and clear clip (Resolume's 1-based numbers).
struct Surface {
    SurfaceId id = SurfaceId::Wall;
    std::int64_t layer = 0;
    std::int64_t startSlot = 0;
    std::int64_t clearClip = 0;
    std::string layerName;

    bool operator==(const Surface&) const = default;
};

// Wall first, then screen.
std::array<Surface, 2> surfacesFor(const AppConfig& config);
// min(wallClipCount, screenClipCount): one offset names the same pair of slots on both layers.
std::int64_t rotatingSlotCount(const AppConfig& config);
// "Wall" or "4K", as validation issues name the surfaces.
const char* surfaceLabel(SurfaceId id);

// Equal after standardisation; false when either is absent or empty.
bool samePath(const std::optional<std::string>& a, const std::optional<std::string>& b);
// The file lies directly in the directory, not in a sub-directory.
bool inDir(const std::optional<std::string>& path, const std::string& directory);
// The last path component; empty for an absent path.
std::string lastPathComponent(const std::optional<std::string>& path);

// A Resolume number as the client takes it; values past its range are clamped, so that they
// name no slot instead of wrapping onto one.
int resolumeNumber(std::int64_t value);

} // namespace ambertide
