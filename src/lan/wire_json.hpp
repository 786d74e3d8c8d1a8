#pragma once
// How the show's records look to LAN clients: the JSON of an item, the full state, the status
// and every event, and every link to an asset (/api/v1/assets/...), which are made here and
// nowhere else. Pure functions, safe from any thread; a photo lookup runs on the caller's thread.

#include "core/records.hpp"
#include "state/show_event.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ambertide {

class ShowOperations;

// The asset routes: card files, photo thumbnails and Resolume clips' thumbnails.
inline constexpr std::string_view CARD_ASSETS = "/api/v1/assets/cards/";
inline constexpr std::string_view THUMBNAIL_ASSETS = "/api/v1/assets/thumbnails/";
inline constexpr std::string_view CLIP_ASSETS = "/api/v1/assets/resolume-clips/";

// The link of a card file, by its path or its name.
std::string cardLink(const std::string& cardFile);

// The photo asset of an id, for the link of its thumbnail.
using PhotoLookup = std::function<std::optional<PhotoAsset>(const std::string& id)>;
// The show's own photo assets.
PhotoLookup photosOf(const ShowOperations& show);

// The item with its links: its four card files' once it has a card key, its photo thumbnail's
// when the photo has one (a photo that cannot be read gives none).
nlohmann::json itemJSON(const QueueItem& item, const PhotoLookup& photos);
// {"items": [...], "activeItemId": id or null}
nlohmann::json fullStateJSON(const ShowEvent::FullState& state, const PhotoLookup& photos);
// A surface missing from the map is written as {"kind": "none"}.
nlohmann::json statusJSON(const ServerStatus& status);
// {"templates": [text, …]}, in the operator's order.
nlohmann::json templatesJSON(const std::vector<std::string>& texts);
// "autoplay:status" and the autoplay route's answer; absent parts are null.
nlohmann::json autoplayJSON(const AutoplayStatus& autoplay);
// The event's data as the event stream carries it: compact JSON text.
std::string eventData(const ShowEvent& event, const PhotoLookup& photos);

} // namespace ambertide
