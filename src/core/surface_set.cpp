/*
 * Converts a SurfaceSet to and from the JSON array and the comma-joined text, with ids() fixing
 * the wall-first order for both outputs. Both parsers start from an empty set and pass each name
 * to addNamed, and the first name it refuses makes the whole value invalid.
 */
#include "core/surface_set.hpp"

namespace ambertide {

namespace {

// Adds the named surface; false for an unknown name or one named twice.
bool addNamed(SurfaceSet& set, std::string_view name) {
    auto id = enumFromText<SurfaceId>(name);
    if (!id || set.has(*id)) {
        return false;
    }
    (*id == SurfaceId::Wall ? set.wall : set.screen) = true;
    return true;
}

} // namespace

std::vector<SurfaceId> SurfaceSet::ids() const {
    std::vector<SurfaceId> result;
    for (SurfaceId id : {SurfaceId::Wall, SurfaceId::Screen}) {
        if (has(id)) {
            result.push_back(id);
        }
    }
    return result;
}

nlohmann::json SurfaceSet::json() const {
    nlohmann::json names = nlohmann::json::array();
    for (SurfaceId id : ids()) {
        names.push_back(std::string(toText(id)));
    }
    return names;
}

std::string SurfaceSet::text() const {
    std::string joined;
    for (SurfaceId id : ids()) {
        joined += (joined.empty() ? "" : ",") + std::string(toText(id));
    }
    return joined;
}

std::optional<SurfaceSet> SurfaceSet::fromJson(const nlohmann::json& value) {
    if (!value.is_array() || value.empty()) {
        return std::nullopt;
    }
    // Must start with neither surface: a default SurfaceSet holds both, and addNamed would then
    // refuse every name as a repeat.
    SurfaceSet set{false, false};
    for (const auto& name : value) {
        if (!name.is_string() || !addNamed(set, name.get<std::string>())) {
            return std::nullopt;
        }
    }
    return set;
}

std::optional<SurfaceSet> SurfaceSet::fromText(std::string_view value) {
    SurfaceSet set{false, false};
    for (std::size_t start = 0;;) {
        const auto comma = value.find(',', start);
        // For "wall,screen" the first piece is substr(0, 4) and the next starts at 5; with no
        // comma left, the huge count is clamped to the end of the text.
        if (!addNamed(set, value.substr(start, comma - start))) {
            return std::nullopt;
        }
        if (comma == std::string_view::npos) {
            return set;
        }
        start = comma + 1;
    }
}

} // namespace ambertide
