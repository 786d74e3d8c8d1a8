/*
 * Builds the JSON that LAN clients receive. Small writers for items, surfaces, status and autoplay
 * are shared by the full state, the event stream and the route answers, so a record looks the same
 * wherever it appears. For events, a visitor picks the writer by the payload's type and the result
 * is encoded as text. Photo thumbnails need a lookup, which the caller passes down through each
 * level.
 */
#include "lan/wire_json.hpp"

#include "core/json_text.hpp"
#include "render/card_files.hpp"
#include "state/show_operations.hpp"

#include <filesystem>

namespace ambertide {

namespace {

using nlohmann::json;

// Keeps the key in the object with a null value, where itemJSON leaves out links it does not have.
json textOrNull(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

// Only the last component goes into a link, so "/data/cards/a.png" gives "a.png" and the server's
// directories stay out of the answer.
std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::optional<std::string> photoThumbnailLink(const std::string& photoAssetId,
                                              const PhotoLookup& photos) {
    std::optional<PhotoAsset> asset;
    try {
        // An empty lookup function is allowed and gives no link; calling it would throw.
        asset = photos ? photos(photoAssetId) : std::nullopt;
    } catch (const std::exception&) {
        // A photo that cannot be read only goes without its link.
    }
    if (!asset || !asset->localThumbnailPath) {
        return std::nullopt;
    }
    return std::string(THUMBNAIL_ASSETS) + fileName(*asset->localThumbnailPath);
}

// The "kind" member tells the client which other members to expect. The visitor needs an overload
// for each alternative of the view, so a new alternative without one does not compile.
json surfaceJSON(const SurfaceLiveView& view) {
    struct Writer {
        // The double braces make an object with one member; a single pair would become a list of
        // two strings.
        json operator()(const SurfaceLiveView::None&) const { return {{"kind", "none"}}; }
        json operator()(const SurfaceLiveView::Clear&) const { return {{"kind", "clear"}}; }
        json operator()(const SurfaceLiveView::Card& card) const {
            return {{"kind", "card"},
                    {"itemId", textOrNull(card.itemId)},
                    {"cardUrl", cardLink(card.cardName)}};
        }
        json operator()(const SurfaceLiveView::Other& other) const {
            // Clip 7 gives "/api/v1/assets/resolume-clips/7/thumbnail"; without a clip id the link
            // is null.
            const auto thumbnail = other.clipId
                                       ? std::optional(std::string(CLIP_ASSETS) +
                                                       std::to_string(*other.clipId) + "/thumbnail")
                                       : std::nullopt;
            return {{"kind", "other"},
                    {"clipName", other.clipName},
                    {"thumbnailUrl", textOrNull(thumbnail)}};
        }
    };
    return std::visit(Writer{}, view.value);
}

} // namespace

std::string cardLink(const std::string& cardFile) {
    return std::string(CARD_ASSETS) + fileName(cardFile);
}

PhotoLookup photosOf(const ShowOperations& show) {
    // The lookup holds a reference to the show, not a copy, so it must not be kept beyond the
    // show's life.
    return [&show](const std::string& id) { return show.photoAsset(id); };
}

json itemJSON(const QueueItem& item, const PhotoLookup& photos) {
    json object = item.json();
    // Without a card key the four card links are absent, not null.
    if (item.cardKey) {
        // The renderer's own file names, so the links always name the files it writes.
        const CardFilesWithThumbs files = cardFiles({}, *item.cardKey);
        // The at calls throw if a surface has no file, so both must be in the map that cardFiles
        // returns.
        object["wallCardUrl"] = cardLink(files.files.at(SurfaceId::Wall));
        object["screenCardUrl"] = cardLink(files.files.at(SurfaceId::Screen));
        object["wallThumbUrl"] = cardLink(files.wallThumb);
        object["screenThumbUrl"] = cardLink(files.screenThumb);
    }
    if (item.photoAssetId) {
        // A missing asset, a failed lookup and a photo without a thumbnail all end here alike,
        // with the key left out.
        if (auto link = photoThumbnailLink(*item.photoAssetId, photos)) {
            object["photoThumbnailUrl"] = std::move(*link);
        }
    }
    return object;
}

json fullStateJSON(const ShowEvent::FullState& state, const PhotoLookup& photos) {
    // Starting from an explicit array makes an empty queue come out as [] and not as null.
    json items = json::array();
    for (const QueueItem& item : state.items) {
        items.push_back(itemJSON(item, photos));
    }
    return {{"items", std::move(items)}, {"activeItemId", textOrNull(state.activeItemId)}};
}

json statusJSON(const ServerStatus& status) {
    auto surface = [&status](SurfaceId id) {
        // Searching with find leaves the map unchanged and lets a missing surface be written like
        // an explicit none, so clients find both "wall" and "screen" in every status.
        const auto found = status.surfaces.find(id);
        return surfaceJSON(found == status.surfaces.end() ? SurfaceLiveView::none()
                                                          : found->second);
    };
    return {
        {"resolume", toText(status.resolume)},
        {"message", textOrNull(status.message)},
        {"version", textOrNull(status.version)},
        {"lastOkAt", textOrNull(status.lastOkAt)},
        {"surfaces", {{"wall", surface(SurfaceId::Wall)}, {"screen", surface(SurfaceId::Screen)}}},
    };
}

json autoplayJSON(const AutoplayStatus& autoplay) {
    return {
        {"on", autoplay.on},
        {"held", autoplay.held},
        {"nextItemId", textOrNull(autoplay.nextItemId)},
        {"nextInMs", autoplay.nextInMs ? json(*autoplay.nextInMs) : json(nullptr)},
        {"stoppedBecause", textOrNull(autoplay.stoppedBecause)},
    };
}

std::string eventData(const ShowEvent& event, const PhotoLookup& photos) {
    // Each payload type has its own overload, and a type added to the event without one stops the
    // build here. The lookup is held by reference, which is enough because the visit ends before
    // this function returns.
    struct Writer {
        const PhotoLookup& photos;
        json operator()(const QueueItem& item) const { return itemJSON(item, photos); }
        // An event that carries only an id is still an object, {"id": ...}, not a bare string.
        json operator()(const ShowEvent::ItemId& gone) const { return {{"id", gone.id}}; }
        json operator()(const ShowEvent::FullState& state) const {
            return fullStateJSON(state, photos);
        }
        json operator()(const ServerStatus& status) const { return statusJSON(status); }
        json operator()(const AppConfig& config) const { return config.publicJSON(); }
        json operator()(const AutoplayStatus& autoplay) const { return autoplayJSON(autoplay); }
    };
    return encodeJSON(std::visit(Writer{photos}, event.payload));
}

nlohmann::json templatesJSON(const std::vector<std::string>& texts) {
    // The list keeps its order, and an empty one is written as [].
    return {{"templates", texts}};
}

} // namespace ambertide
