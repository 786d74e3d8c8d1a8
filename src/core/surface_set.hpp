#pragma once
// Which of the two surfaces a send, a clear or a live item concerns. Both is the default: a
// message goes to the wall and the 4K screen together unless the operator picks one.

#include "core/enums.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

struct SurfaceSet {
    bool wall = true;
    bool screen = true;

    static constexpr SurfaceSet both() { return {}; }
    static constexpr SurfaceSet only(SurfaceId id) {
        return {id == SurfaceId::Wall, id == SurfaceId::Screen};
    }

    constexpr bool has(SurfaceId id) const { return id == SurfaceId::Wall ? wall : screen; }
    constexpr bool isBoth() const { return wall && screen; }
    constexpr bool empty() const { return !wall && !screen; }
    constexpr bool contains(const SurfaceSet& other) const {
        return (wall || !other.wall) && (screen || !other.screen);
    }
    constexpr SurfaceSet without(SurfaceId id) const {
        return {wall && id != SurfaceId::Wall, screen && id != SurfaceId::Screen};
    }

    // Wall first.
    std::vector<SurfaceId> ids() const;
    // ["wall", "screen"], wall first.
    nlohmann::json json() const;
    // "wall", "screen" or "wall,screen", as the store keeps it.
    std::string text() const;

    // A non-empty array of distinct surface names; none for anything else.
    static std::optional<SurfaceSet> fromJson(const nlohmann::json& value);
    // The stored text form; none for text naming no surface.
    static std::optional<SurfaceSet> fromText(std::string_view value);

    bool operator==(const SurfaceSet&) const = default;
};

} // namespace ambertide
