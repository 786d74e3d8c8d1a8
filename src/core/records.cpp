/*
 * Turns a QueueItem into its JSON object and builds the ServerStatus that stands before any poll.
 * Enums are written as words through toText.
 */
#include "core/records.hpp"

namespace ambertide {

namespace {

// Leaves the key out altogether when there is no value, so a reader tests for the key and not for
// null.
template <class T>
void putIfPresent(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (value) {
        object[key] = *value;
    }
}

} // namespace

nlohmann::json QueueItem::json() const {
    nlohmann::json object = {
        {"id", id},
        {"tableNumber", tableNumber},
        {"message", message},
        {"status", toText(status)},
    };
    putIfPresent(object, "photoAssetId", photoAssetId);
    object["layout"] = toText(layout);
    object["createdAt"] = createdAt;
    object["updatedAt"] = updatedAt;
    putIfPresent(object, "sentAt", sentAt);
    putIfPresent(object, "activeSlot", activeSlot);
    putIfPresent(object, "activeWallClip", activeWallClip);
    putIfPresent(object, "activeScreenClip", activeScreenClip);
    putIfPresent(object, "expiresAt", expiresAt);
    putIfPresent(object, "lastError", lastError);
    putIfPresent(object, "cardKey", cardKey);
    putIfPresent(object, "wallLetterHeight", wallLetterHeight);
    object["source"] = toText(source);
    // Not an optional, yet left out too when empty; a missing key means no flagged words.
    if (!flaggedWords.empty()) {
        object["flaggedWords"] = flaggedWords;
    }
    if (liveSurfaces) {
        object["liveSurfaces"] = liveSurfaces->json();
    }
    return object;
}

// A default ServerStatus has an empty surface map. Here both surfaces have an entry from the
// start, each showing none, and the other fields keep their defaults.
ServerStatus ServerStatus::initial() {
    ServerStatus status;
    status.surfaces = {{SurfaceId::Wall, SurfaceLiveView::none()},
                       {SurfaceId::Screen, SurfaceLiveView::none()}};
    return status;
}

} // namespace ambertide
