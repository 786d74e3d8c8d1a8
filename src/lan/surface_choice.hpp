#pragma once
// The surfaces a VJ's send or clear names in its JSON body. An empty body is both surfaces, as
// the front ends sent before they could choose one; anything unreadable fails as a bad request.

#include "core/surface_set.hpp"

#include <optional>
#include <string>

namespace ambertide {

// {"surfaces": ["wall"]}, ["screen"] or both; the field may be left out.
SurfaceSet sendSurfacesOf(const std::string& body);
// {"surface": "wall"} or "screen"; none, for both, when the field is left out.
std::optional<SurfaceId> clearSurfaceOf(const std::string& body);

} // namespace ambertide
