#pragma once
// Reading Arena's JSON answers into the client's records. Pure functions.
// Unknown keys are ignored, a missing key or null leaves an optional field empty, and a value of
// the wrong JSON type fails the whole answer with ResolumeDecodeError.

#include "resolume/resolume_records.hpp"

#include <nlohmann/json.hpp>

namespace ambertide {

ResolumeProduct decodeProduct(const nlohmann::json& product);
LayerInfo decodeLayer(const nlohmann::json& layer);
ClipInfo mapClip(const nlohmann::json& clip);

// Parses answer text; invalid JSON fails with ResolumeDecodeError.
nlohmann::json parseAnswer(const std::string& body);

} // namespace ambertide
