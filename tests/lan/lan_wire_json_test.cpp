// The show's records as LAN clients see them, with every asset link.
#include "core/json_text.hpp"
#include "lan/wire_json.hpp"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace ambertide {
namespace {

using nlohmann::json;

// Values not yet known are written as null and keep their keys, so a client finds the same fields
// before and after the first connection. The comparisons are between parsed values, so key order
// does not matter here.
TEST(WireJson, StatusWithEveryKindOfSurface) {
    EXPECT_EQ(statusJSON(ServerStatus::initial()),
              json::parse(R"({"resolume":"connecting","message":null,"version":null,
                  "lastOkAt":null,"surfaces":{"wall":{"kind":"none"},"screen":{"kind":"none"}}})"));

    ServerStatus status;
    status.resolume = ResolumeState::Connected;
    status.version = "7.20.1";
    // A card can be live without a known item: the item id becomes null, but the link is still
    // built from the file name. The screen is left alone and must stay "none".
    status.surfaces[SurfaceId::Wall] = SurfaceLiveView::card(std::nullopt, "x.png");
    const json written = statusJSON(status);
    EXPECT_EQ(written["surfaces"]["screen"], json({{"kind", "none"}}));
    EXPECT_EQ(
        written["surfaces"]["wall"],
        json::parse(R"({"kind":"card","itemId":null,"cardUrl":"/api/v1/assets/cards/x.png"})"));
    EXPECT_EQ(written["version"], "7.20.1");

    // "clear" is a kind of its own, apart from the initial "none". For another clip the thumbnail
    // link needs a clip id: 12 gives the link with 12 in its path, and no id gives null with the
    // key kept.
    const std::pair<SurfaceLiveView, const char*> surfaces[] = {
        {SurfaceLiveView::clear(), R"({"kind":"clear"})"},
        {SurfaceLiveView::other("Intro", std::nullopt),
         R"({"kind":"other","clipName":"Intro","thumbnailUrl":null})"},
        {SurfaceLiveView::other("Intro", 12),
         R"({"kind":"other","clipName":"Intro",
             "thumbnailUrl":"/api/v1/assets/resolume-clips/12/thumbnail"})"},
        {SurfaceLiveView::card("id1", "card-0123456789abcdef-wall.png"),
         R"({"kind":"card","itemId":"id1",
             "cardUrl":"/api/v1/assets/cards/card-0123456789abcdef-wall.png"})"},
    };
    for (const auto& [view, expected] : surfaces) {
        status.surfaces[SurfaceId::Screen] = view;
        EXPECT_EQ(statusJSON(status)["surfaces"]["screen"], json::parse(expected)) << expected;
    }
}

TEST(WireJson, AnItemCarriesTheLinksOfItsCardsAndOfItsPhotosThumbnail) {
    // Builds the asset a lookup returns, differing only in its thumbnail path. It is declared
    // before the lookups because they capture it by reference.
    const auto photo = [](std::optional<std::string> thumbnail) {
        PhotoAsset asset;
        asset.id = "photo";
        asset.localThumbnailPath = std::move(thumbnail);
        return asset;
    };
    // Four outcomes of looking up a photo. Only the first adds a link, made from the file name
    // alone: /data/thumbnails/abc-thumb.jpg becomes /api/v1/assets/thumbnails/abc-thumb.jpg, so
    // the local directory does not reach clients.
    const std::map<std::string, PhotoLookup> lookups = {
        {"a thumbnail",
         [&](const std::string&) { return photo("/data/thumbnails/abc-thumb.jpg"); }},
        {"no thumbnail", [&](const std::string&) { return photo(std::nullopt); }},
        {"an unknown photo", [](const std::string&) { return std::nullopt; }},
        {"a failing lookup",
         [](const std::string&) -> std::optional<PhotoAsset> {
             // A lookup that throws must not cost the client the item: the fields and card links
             // are still written, just without the photo's link.
             throw std::runtime_error("SQLite store is closed");
         }},
    };
    const json cardLinks = {
        {"wallCardUrl", "/api/v1/assets/cards/card-0123456789abcdef-wall.png"},
        {"screenCardUrl", "/api/v1/assets/cards/card-0123456789abcdef-screen.png"},
        {"wallThumbUrl", "/api/v1/assets/cards/card-0123456789abcdef-wall-thumb.png"},
        {"screenThumbUrl", "/api/v1/assets/cards/card-0123456789abcdef-screen-thumb.png"},
    };
    QueueItem item;
    item.id = "item";
    item.createdAt = item.updatedAt = "2026-01-01T00:00:00.000Z";
    // Even a lookup that would return a thumbnail adds nothing while the item names no photo.
    EXPECT_EQ(itemJSON(item, lookups.at("a thumbnail")), item.json()) << "no key and no photo";

    item.cardKey = "0123456789abcdef";
    item.photoAssetId = "photo";
    for (const auto& [what, lookup] : lookups) {
        // The expected record is the item's own JSON plus four links, all derived from the one
        // card key. A missing thumbnail leaves its key out entirely, unlike the status, which
        // writes null.
        json expected = item.json();
        expected.update(cardLinks);
        if (what == "a thumbnail") {
            expected["photoThumbnailUrl"] = "/api/v1/assets/thumbnails/abc-thumb.jpg";
        }
        EXPECT_EQ(itemJSON(item, lookup), expected) << what;
    }
    // The wall's letter height once it is known, and no key before.
    EXPECT_FALSE(itemJSON(item, lookups.at("a thumbnail")).contains("wallLetterHeight"));
    item.wallLetterHeight = 52;
    EXPECT_EQ(itemJSON(item, lookups.at("a thumbnail")).at("wallLetterHeight"), 52);
}

// Compares the text itself, so spacing and key order count, unlike in the tests above. The item
// has neither card key nor photo, so its event text equals its plain JSON with no links added.
TEST(WireJson, EveryEventIsWrittenAsCompactJson) {
    QueueItem item;
    item.id = "item";
    item.message = "Hello";
    const PhotoLookup none = [](const std::string&) { return std::nullopt; };
    const AppConfig config = AppConfig::defaults();
    // The payload's type decides the form: a deletion carries only the id, a full state writes
    // null and an empty list when there is nothing, and a configuration goes out through its
    // public JSON.
    const std::pair<ShowEvent, std::string> cases[] = {
        {{"queue:item_created", item}, encodeJSON(item.json())},
        {{"queue:item_deleted", ShowEvent::ItemId{"item"}}, R"({"id":"item"})"},
        {{"queue:full_state", ShowEvent::FullState{}}, R"({"activeItemId":null,"items":[]})"},
        {{"queue:full_state", ShowEvent::FullState{{item}, "item"}},
         R"({"activeItemId":"item","items":[)" + encodeJSON(item.json()) + "]}"},
        {{"server:status", ServerStatus::initial()},
         encodeJSON(statusJSON(ServerStatus::initial()))},
        {{"config:updated", config}, encodeJSON(config.publicJSON())},
    };
    for (const auto& [event, expected] : cases) {
        EXPECT_EQ(eventData(event, none), expected) << event.name;
    }
}

} // namespace
} // namespace ambertide
