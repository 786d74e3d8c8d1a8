#pragma once
// How the stand-in reads the URL text of an open request. Pure functions.

#include "resolume-sim/sim_composition.hpp"

#include <optional>
#include <string>

namespace ambertide::detail {

// The file name without its extension, as Arena names a clip after loading a file.
std::string fileStem(const std::string& path);

// What opening the URL loads: a file:/// URL naming an existing file, or a source:///video/ URL.
// Nothing when Arena would answer that the URL is invalid.
std::optional<SimLoad> loadForUrl(const std::string& url);

} // namespace ambertide::detail
