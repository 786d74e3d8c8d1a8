#include "core/records.hpp"

namespace ambertide {

namespace {

template <class T>
void putIfPresent(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (value) {
        object[key] = *value;
    }
}

nlohmann::json textOrNull(const std::optional<std::string>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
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
    putIfPresent(object, "photoThumbnailUrl", photoThumbnailUrl);
    putIfPresent(object, "wallCardUrl", wallCardUrl);
    putIfPresent(object, "screenCardUrl", screenCardUrl);
    putIfPresent(object, "wallThumbUrl", wallThumbUrl);
    putIfPresent(object, "screenThumbUrl", screenThumbUrl);
    return object;
}

nlohmann::json SurfaceLiveView::json() const {
    struct Writer {
        nlohmann::json operator()(const None&) const { return {{"kind", "none"}}; }
        nlohmann::json operator()(const Clear&) const { return {{"kind", "clear"}}; }
        nlohmann::json operator()(const Card& c) const {
            return {{"kind", "card"}, {"itemId", textOrNull(c.itemId)}, {"cardUrl", c.cardUrl}};
        }
        nlohmann::json operator()(const Other& o) const {
            return {{"kind", "other"},
                    {"clipName", o.clipName},
                    {"thumbnailUrl", textOrNull(o.thumbnailUrl)}};
        }
    };
    return std::visit(Writer{}, value);
}

ServerStatus ServerStatus::initial() {
    ServerStatus status;
    status.surfaces = {{SurfaceId::Wall, SurfaceLiveView::none()},
                       {SurfaceId::Screen, SurfaceLiveView::none()}};
    return status;
}

nlohmann::json ServerStatus::json() const {
    auto surface = [this](SurfaceId id) {
        auto found = surfaces.find(id);
        return found == surfaces.end() ? SurfaceLiveView::none().json() : found->second.json();
    };
    return {
        {"resolume", toText(resolume)},
        {"message", textOrNull(message)},
        {"version", textOrNull(version)},
        {"lastOkAt", textOrNull(lastOkAt)},
        {"surfaces", {{"wall", surface(SurfaceId::Wall)}, {"screen", surface(SurfaceId::Screen)}}},
    };
}

} // namespace ambertide
