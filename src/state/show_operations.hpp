#pragma once
// What the front ends (the operator window and the LAN) ask of the running show: the operator's
// and the VJ's operations, the queries they draw from, and the ways to follow changes. The
// coordinator implements it and tests stand in for it; the window holds it, and the LAN, which the
// show owns, holds it weakly.
// Every call is safe from any thread and reports a failure as an exception, turned into text by
// `describe`. Operations write through the store and belong off the window's main thread; those
// marked "Blocks" may also wait long, on Resolume, a render or photo intake, and belong off the
// LAN's handler queues too. Queries answer at once and may be made anywhere, but for the clip
// thumbnail, which asks Resolume.

#include "core/config.hpp"
#include "core/message_list.hpp"
#include "core/records.hpp"
#include "state/show_event.hpp"
#include "state/show_snapshot.hpp"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ambertide {

// Said when a call reaches a show that is shutting down or gone: nothing was done.
inline constexpr const char* SHOW_STOPPING_MESSAGE =
    "The show is shutting down. Send the message again in a moment.";

// The most time one extension adds to a live message, and the rule as a refusal says it.
inline constexpr std::int64_t MAX_EXTEND_SECONDS = 3600;
inline constexpr const char* EXTEND_SECONDS_RULE = "seconds must be a whole number from 1 to 3600";

// A message as the operator's editor saves it; without an id, a new one.
struct MessageDraft {
    std::optional<std::string> id;
    std::string tableNumber;
    std::string message;
    std::optional<std::string> photoAssetId;
    CardLayout layout = CardLayout::Auto;
    MessageSource source = MessageSource::Desk;

    bool operator==(const MessageDraft&) const = default;
};

// The files of an item's two cards and of their thumbnails.
struct ItemCardFiles {
    std::string wall;
    std::string screen;
    std::string wallThumb;
    std::string screenThumb;

    bool operator==(const ItemCardFiles&) const = default;
};

class ShowOperations {
public:
    // Runs a task later on the thread that owns the window.
    using Scheduler = std::function<void(std::function<void()>)>;
    using EventHandler = std::function<void(const ShowEvent&)>;

    virtual ~ShowOperations() = default;

    // Starts the show once per process; returns at once.
    virtual void startIfNeeded() = 0;

    // Creates the message, or edits the waiting one the draft names, and renders and pre-stages
    // its cards in the background. Returns the stored item.
    virtual QueueItem saveMessage(const MessageDraft& draft) = 0;
    // A LAN message with its photo: the photo is stored, then the message is saved with the
    // sender's table label ("LAN" when none was given). Blocks.
    virtual DeliveryResult deliver(const DeliveryRequest& request) = 0;
    // Photo intake, then the asset is stored. Blocks.
    virtual PhotoAsset importPhoto(const std::string& originalName, const std::string& mimeType,
                                   std::string_view data) = 0;
    // Sends a waiting item, or sends a failed one again, once its cards are ready: to both
    // surfaces, or to the chosen one alone. Blocks.
    virtual std::pair<QueueItem, SendTimings>
    sendMessage(const std::string& id, const SurfaceSet& surfaces = SurfaceSet::both()) = 0;
    // Clears the live item's surfaces and cancels it. Blocks.
    virtual QueueItem cancelItem(const std::string& id) = 0;
    // Returns the item as it was before.
    virtual QueueItem deleteMessage(const std::string& id) = 0;
    // Clears the live item's surfaces and cancels it, if any. Blocks.
    virtual void clearLive() = 0;
    // Validates and stores the patch; returns the new configuration.
    virtual AppConfig updateSettings(const nlohmann::json& patch) = 0;

    virtual ShowSnapshot snapshot() const = 0;
    // Parts of the snapshot, for readers that need nothing else.
    virtual AppConfig config() const = 0;
    virtual ServerStatus status() const = 0;
    virtual std::optional<PhotoAsset> photoAsset(const std::string& id) const = 0;
    // Where the item's cards are under the current configuration, whether or not they exist;
    // none before its first render.
    virtual std::optional<ItemCardFiles> itemCardFiles(const QueueItem& item) const = 0;
    // How tall the draft's letters would stand on the wall, in pixels, under the current
    // configuration (0 without visible text). Fits the text without drawing, which takes a
    // moment for a long message: belongs off the window's main thread.
    virtual std::int64_t wallLetterHeight(const MessageDraft& draft) const = 0;
    // A Resolume clip's thumbnail as (body bytes, content type); none when unavailable. Blocks.
    virtual std::optional<std::pair<std::string, std::string>>
    clipThumbnail(std::int64_t clipId) = 0;
    // The LAN server's port while it listens.
    virtual std::optional<std::uint16_t> listeningLanPort() const = 0;

    // After every change of the snapshot, `changed` is handed to `schedule`; empty callbacks stop
    // the watching. One watcher at a time: the window.
    virtual void watchChanges(Scheduler schedule, std::function<void()> changed) = 0;
    // Every event of the show, each change's own event before the full state, called on the
    // thread that made the change and after the snapshot shows it. The handler must return
    // quickly: it may make queries, never an operation. Returns the subscription's id.
    virtual std::string subscribe(EventHandler handler) = 0;
    // Unknown ids are ignored.
    virtual void unsubscribe(const std::string& id) = 0;

    // The saved message templates, in order.
    virtual std::vector<std::string> templates() const = 0;
    // Checks, stores and returns the trimmed templates, replacing the saved ones.
    virtual std::vector<std::string> saveTemplates(const std::vector<std::string>& texts) = 0;
    // Queues a prepared list's messages (the desk's own, never held) and renders and pre-stages
    // their cards in the background. Returns the stored items.
    virtual std::vector<QueueItem> importMessages(const std::vector<ListedMessage>& messages) = 0;
    // Writes the night's archive to `zipPath`, telling `progress` the fraction done. Blocks.
    virtual void exportNight(const std::string& zipPath,
                             const std::function<void(double)>& progress) = 0;
    // Gives the live item `seconds` more on air (1 to MAX_EXTEND_SECONDS), counted from its clear
    // time or from now when that has passed, and re-arms its clear. Returns the stored item.
    virtual QueueItem extendLive(const std::string& id, std::int64_t seconds) = 0;
    // Clears whatever else is live, then sends the item as sendMessage does. Blocks.
    virtual std::pair<QueueItem, SendTimings>
    replaceLive(const std::string& id, const SurfaceSet& surfaces = SurfaceSet::both()) = 0;
    // The undo of a delete, cancel or clear: a deleted message waits again as it did; a canceled
    // one goes back on air (with a new clear time) and, when that fails, stays queued. Blocks.
    virtual QueueItem restoreItem(const std::string& id) = 0;
    // "Shown tonight": expired and canceled messages, the most recently ended first.
    virtual std::vector<QueueItem> shownItems() const = 0;
    // A new queued copy of a shown message with its photo and layout. Returns the copy.
    virtual QueueItem showAgain(const std::string& id) = 0;
    // A phone message held for approval joins the queue and is pre-staged; returns it queued.
    virtual QueueItem approveMessage(const std::string& id) = 0;
    // A held phone message leaves as a deleted one would; returns it as it was before.
    virtual QueueItem rejectMessage(const std::string& id) = 0;
    virtual AutoplayStatus autoplayStatus() const = 0;
    // Stores the autoplay setting and holds or releases it, each when given; a release also
    // forgets the failure that stopped it. Returns the new status.
    virtual AutoplayStatus setAutoplay(std::optional<bool> on, std::optional<bool> hold) = 0;
    // Phones signed in with the staff PIN whose session still holds; 0 without the LAN.
    virtual std::size_t signedInPhones() const = 0;
    // Puts the built-in test card on both surfaces for a while, then clears them; the queue is
    // untouched. Refused while an item is live. Blocks until the card is on the surfaces.
    virtual void testTheWall() = 0;
    // Connects the surface's clear clip. A live item it carried stays live on its other surface,
    // or is canceled when it was on this one alone. Blocks.
    virtual void clearSurface(SurfaceId surface) = 0;
};

} // namespace ambertide
