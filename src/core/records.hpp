#pragma once
// Plain value records passed between the subsystems: copying one copies all of its fields, two
// records are equal when all their fields are equal, and none owns a resource.

#include "core/enums.hpp"
#include "core/surface_set.hpp"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ambertide {

// One message, typed by the operator or delivered over the LAN.
struct QueueItem {
    std::string id;
    std::string tableNumber;
    std::string message;
    QueueItemStatus status = QueueItemStatus::Queued;
    std::optional<std::string> photoAssetId;
    CardLayout layout = CardLayout::Auto;
    std::string createdAt;
    std::string updatedAt;
    std::optional<std::string> sentAt;
    std::optional<std::int64_t> activeSlot;
    std::optional<std::int64_t> activeWallClip;
    std::optional<std::int64_t> activeScreenClip;
    std::optional<std::string> expiresAt;
    std::optional<std::string> lastError;
    std::optional<std::string> cardKey;
    // How tall the letters on its wall card stand, in pixels, once its cards are known.
    std::optional<std::int64_t> wallLetterHeight;
    MessageSource source = MessageSource::Desk;
    // The flagged words its message contains, as the list spells them; held for approval.
    std::vector<std::string> flaggedWords;
    // The surfaces it was sent to when that was one of them; absent for both.
    std::optional<SurfaceSet> liveSurfaces;

    // The surfaces that carry it while it is live.
    SurfaceSet carriedSurfaces() const { return liveSurfaces.value_or(SurfaceSet::both()); }

    bool operator==(const QueueItem&) const = default;
    // Keys are the field names; absent optional fields are left out.
    nlohmann::json json() const;
};

// One uploaded photo and its derivatives.
struct PhotoAsset {
    std::string id;
    std::string originalFilename;
    std::string storageFilename;
    std::string mimeType;
    std::int64_t sizeBytes = 0;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::string localOriginalPath;
    std::optional<std::string> localDisplayPath;
    std::optional<std::string> localThumbnailPath;
    std::string createdAt;
    std::optional<std::string> attachedToQueueItemId;

    bool operator==(const PhotoAsset&) const = default;
};

// The rendered cards of one item.
struct CardPaths {
    std::string key;
    std::string wall;
    std::string screen;

    bool operator==(const CardPaths&) const = default;
};

// Measurements of one successful send.
struct SendTimings {
    double stageMs = 0;
    double triggerToConfirmMs = 0;
    double totalMs = 0;
    std::optional<double> positionSkewMs;
    TriggerMode triggerMode = TriggerMode::Rest;

    bool operator==(const SendTimings&) const = default;
};

// What one surface shows, as last observed.
struct SurfaceLiveView {
    struct None {
        bool operator==(const None&) const = default;
    };
    // One of the program's cards, by its file name.
    struct Card {
        std::optional<std::string> itemId;
        std::string cardName;
        bool operator==(const Card&) const = default;
    };
    // Another clip, with Resolume's id for its thumbnail when it has one.
    struct Other {
        std::string clipName;
        std::optional<std::int64_t> clipId;
        bool operator==(const Other&) const = default;
    };
    struct Clear {
        bool operator==(const Clear&) const = default;
    };

    std::variant<None, Card, Other, Clear> value;

    static SurfaceLiveView none() { return {None{}}; }
    static SurfaceLiveView clear() { return {Clear{}}; }
    static SurfaceLiveView card(std::optional<std::string> itemId, std::string cardName) {
        return {Card{std::move(itemId), std::move(cardName)}};
    }
    static SurfaceLiveView other(std::string clipName, std::optional<std::int64_t> clipId) {
        return {Other{std::move(clipName), clipId}};
    }

    bool operator==(const SurfaceLiveView&) const = default;
};

// The Resolume side as seen by the poller.
struct ServerStatus {
    ResolumeState resolume = ResolumeState::Connecting;
    std::optional<std::string> message;
    std::optional<std::string> version;
    std::optional<std::string> lastOkAt;
    std::map<SurfaceId, SurfaceLiveView> surfaces;

    // The status before any poll.
    static ServerStatus initial();

    bool operator==(const ServerStatus&) const = default;
};

// Whether the queue plays itself, and what it does next.
struct AutoplayStatus {
    // The setting.
    bool on = false;
    // Paused by a person, or stopped by a failed send, without changing the setting.
    bool held = false;
    // The item due next and how long until it goes on air, while one is due.
    std::optional<std::string> nextItemId;
    std::optional<std::int64_t> nextInMs;
    // The failure that stopped it; gone once it is released.
    std::optional<std::string> stoppedBecause;

    bool operator==(const AutoplayStatus&) const = default;
};

// A message with its photo as a phone delivers it over the LAN.
struct DeliveryRequest {
    std::string message; // trimmed, 1 to 1000 UTF-16 code units
    CardLayout layout = CardLayout::Auto;
    std::optional<std::string> photoFilename;
    std::optional<std::string> photoMimeType; // as sent, not lower-cased
    std::optional<std::string> photoData;
    // Instead of photoData while it waits for intake: the photo's bytes in this file of the data
    // directory, which the show removes once it has read them.
    std::optional<std::string> photoFile = std::nullopt;
    // Where the photo lies in photoFile: from this byte, this many bytes (to its end when none).
    std::uint64_t photoFileOffset = 0;
    std::optional<std::uint64_t> photoFileLength = std::nullopt;
    // The sender's table label, trimmed, 1 to 40 UTF-16 code units; "LAN" when none was given.
    std::string tableNumber = "LAN";

    bool operator==(const DeliveryRequest&) const = default;
};

struct DeliveryResult {
    std::string id; // the new queue item's id

    bool operator==(const DeliveryResult&) const = default;
};

struct CardPhoto {
    std::string path;
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const CardPhoto&) const = default;
};

struct CardStyle {
    std::string textColor = "#FFFFFF";
    TextOutline textOutline = TextOutline::Stroke;

    bool operator==(const CardStyle&) const = default;
};

// Everything a message's two cards depend on.
struct CardRenderInput {
    std::string message;
    std::optional<CardPhoto> photo;
    CardLayout layout = CardLayout::Auto;
    std::int64_t wallWidth = 3500;
    std::int64_t wallHeight = 909;
    CardStyle style;

    bool operator==(const CardRenderInput&) const = default;
};

} // namespace ambertide
