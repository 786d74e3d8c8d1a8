#pragma once
// The VJ's settings page over the LAN: the settings as the settings view edits them, and a
// patch of them saved as a settings save is. Safe from any thread; the save writes through the
// store and belongs off the handler queues.

#include "state/show_operations.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace ambertide {

// Every setting, the PINs included (the page masks them until asked).
nlohmann::json operatorSettings(const ShowOperations& show);

// Saves the JSON object `body` and answers the settings after it. A body that is no JSON
// object, an unknown key or a refused value fails as a bad request naming it.
nlohmann::json patchOperatorSettings(ShowOperations& show, const std::string& body);

} // namespace ambertide
