/*
 * Reads one optional field out of a JSON body and turns it into surfaces. Both public functions go
 * through the same reader, so they agree on what counts as left out; each then converts the value
 * and refuses one it cannot use.
 */
#include "lan/surface_choice.hpp"

#include "core/errors.hpp"

#include <nlohmann/json.hpp>

namespace ambertide {

namespace {

// The body's field, or none for an empty body or one without it.
std::optional<nlohmann::json> fieldOf(const std::string& body, const char* field,
                                      const char* refusal) {
    // Blank text is tested before parsing, because the parser would reject it and the request
    // would be refused instead of meaning both surfaces.
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
        return std::nullopt;
    }
    const nlohmann::json payload = nlohmann::json::parse(body, nullptr, false);
    if (!payload.is_object()) {
        throw ShowError::badRequest(refusal);
    }
    const auto found = payload.find(field);
    if (found == payload.end()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace

SurfaceSet sendSurfacesOf(const std::string& body) {
    const auto field = fieldOf(body, "surfaces", "Invalid send payload");
    if (!field) {
        return SurfaceSet::both();
    }
    // A field that is present but not understood is refused, not widened to both.
    const auto surfaces = SurfaceSet::fromJson(*field);
    if (!surfaces) {
        throw ShowError::badRequest("surfaces must be one or both of wall, screen");
    }
    return *surfaces;
}

std::optional<SurfaceId> clearSurfaceOf(const std::string& body) {
    const auto field = fieldOf(body, "surface", "Invalid clear payload");
    if (!field) {
        return std::nullopt;
    }
    // Null, a number or a list takes the same path as an unknown word: no surface, then the
    // refusal below.
    const auto surface =
        field->is_string() ? enumFromText<SurfaceId>(field->get<std::string>()) : std::nullopt;
    if (!surface) {
        throw ShowError::badRequest("surface must be one of wall, screen");
    }
    return surface;
}

} // namespace ambertide
