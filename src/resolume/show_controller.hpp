#pragma once
// The one object that talks to Resolume on behalf of the show: validation, pre-staging, send,
// clear and polling. Owned by the coordinator through a shared_ptr; every operation is safe from
// any thread. Operations block their calling thread (run them off the window's main thread);
// sends and clears are serialised by `showLock`. Callbacks in the options are called without
// any of the controller's locks held.
//
// Lock order: `showLock` (held for a whole send or clear, across its waits) before every other;
// the slot rotation's lock before the store's (an allocation reads the last slot offset and the
// live item under it). `stateLock` and `pollFlightLock` are leaves: never
// held while another lock is taken or while waiting for Resolume or a task.

#include "core/concurrency.hpp"
#include "core/config.hpp"
#include "core/records.hpp"
#include "core/surface_set.hpp"
#include "core/work_pool.hpp"
#include "resolume/resolume_rest_client.hpp"
#include "resolume/show_database.hpp"
#include "resolume/show_mapping.hpp"
#include "resolume/slot_rotation.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ambertide {

inline constexpr const char* TEST_CARD_WHILE_LIVE =
    "A message is on the wall. Clear it before testing the wall.";

// Whether two fingerprints name the same composition; a clear-clip position that held no clip
// before may hold one after.
bool sameComposition(const std::string& before, const std::string& after);

struct ShowControllerOptions {
    std::shared_ptr<ShowDatabase> db;
    std::function<std::string()> getCardsDir;
    std::function<AppConfig()> getConfig;
    // Makes sure both card files of the item exist and returns their key and paths; may fail.
    std::function<CardPaths(const QueueItem&)> ensureCards;
    std::function<void(const ServerStatus&)> onStatus;
    std::int64_t pollIntervalMs = 2000;
    // Absent: lines go to standard error.
    std::function<void(const std::string&)> log;
    // The live item's card has been on neither surface for two polls in a row (as after an
    // Arena restart); called once per item, from inside a poll, so it must not wait for one
    // (run showLiveAgain or the expiry as a task of its own).
    std::function<void(const std::string& itemId)> onLiveLost;
};

class ShowController : public std::enable_shared_from_this<ShowController> {
public:
    using Clock = std::chrono::system_clock;
    // Pairs are loaded a few at a time, however long the queue.
    static constexpr std::size_t STAGING_THREADS = 3;

    // Sets the fields and nothing else: no request, no task.
    ShowController(std::shared_ptr<ResolumeRestClient> restClient,
                   ShowControllerOptions controllerOptions);
    ~ShowController();
    ShowController(const ShowController&) = delete;
    ShowController& operator=(const ShowController&) = delete;

    // Background polling.
    void start();
    // Stops polling and pre-staging: no stage is scheduled from now on, and the stages under way
    // are cancelled and waited for (they may be drawing cards, which must end before the show's
    // application object goes). Not from a stage of this controller.
    void requestStop();
    // One poll, shared with any poll already running; returns when it has finished.
    void pollOnce();
    // The composition must be validated again before it is used.
    void invalidate();

    // Pre-staging of an item's cards into a free pair of rotating slots, in the background, on
    // a few threads shared by all items.
    void scheduleStage(const std::string& itemId);
    void forgetStaged(const std::string& itemId);
    // How many items are worth staging ahead: the rotating pairs of the configuration.
    std::size_t stagingPairs() const;
    // Returns once the item's newest staging job, if any, has finished.
    void waitForStaging(const std::string& itemId);

    // `received` is when the send was asked for; the total time is measured from it.
    // Only the chosen surfaces are connected, waited for and, on a failure, cleared again.
    std::pair<QueueItem, SendTimings> send(const std::string& itemId, Clock::time_point received,
                                           const SurfaceSet& surfaces = SurfaceSet::both());
    // Connects the chosen surfaces' clear clips; the other surface is left as it is. Returns the
    // live item as it stood when the clear began (none when nothing was live or it could not be
    // read), so that a caller knows what the clear took off the air.
    std::optional<QueueItem> clearSurfaces(const SurfaceSet& surfaces = SurfaceSet::both());
    // Puts the live item's cards back on its surfaces, in its own pair, for the rest of its
    // time (as after an Arena restart). The item stays live whatever happens; fails like a send
    // before its trigger, or with ShowError::upstream when Resolume doesn't confirm.
    void showLiveAgain(const std::string& itemId);

    // Puts the test card's two files on both surfaces through a free rotating pair; refused
    // while an item is live, else fails like a send. Nothing is stored. Clear with
    // clearSurfaces.
    void showTestCard(const CardPaths& cards);

    // The last published status.
    ServerStatus status() const;

    // The composition checks and repairs; issue texts in the order found, empty when usable.
    std::vector<std::string> validate(const AppConfig& config);
    // The clear clips' ids, wall first, joined by ":"; "missing" where no clip is.
    std::string readFingerprint(const AppConfig& config);

    std::optional<SlotRotation::Staged> stagedFor(const std::string& itemId) const;
    // Which pairs hold which item's cards and which are taken.
    SlotRotation& slots() { return rotation; }

private:
    // A rotating slot's clip file is one of this show's cards: in the cards directory, or named
    // as a card whose key one of the show's items holds (cards of a moved data directory).
    bool isOwnCard(const std::optional<std::string>& filePath, const std::string& cardsDir);

    struct PollFlight {
        explicit PollFlight(Task<void> running) : task(std::move(running)) {}
        Task<void> task;
    };
    struct Target {
        std::int64_t layer = 0;
        std::int64_t clip = 0;
    };
    struct Confirmation {
        std::vector<bool> confirmed;
        std::vector<std::optional<ClipInfo>> infos;
    };
    // How long the live item has been missing from both surfaces.
    struct LiveWatch {
        std::string itemId;
        int missedPolls = 0;
        bool reported = false;
    };

    void log(const std::string& line) const;
    // Replaces fields of the status under stateLock and calls onStatus when it changed.
    void publish(const std::function<void(ServerStatus&)>& change);
    bool validatedAndConnected() const;

    void stagingJob(const std::string& itemId);
    void stageInto(const AppConfig& config, const CardPaths& cards, std::int64_t offset);
    // Opens the file into the slot and waits until Resolume shows it there; false when it did
    // not within the load deadline.
    bool loadAndWait(int layer, int clip, const std::string& path);
    // Stages the first waiting items in send order, as many as there are rotating pairs.
    void restageAll();

    std::pair<QueueItem, SendTimings>
    sendLocked(const std::string& itemId, Clock::time_point received, const SurfaceSet& surfaces);
    void clearLocked(const std::optional<std::string>& liveId, const SurfaceSet& surfaces);
    // The chosen surfaces' slots at the offset, wall first.
    static std::vector<Target> cardTargets(const AppConfig& config, std::int64_t offset,
                                           const SurfaceSet& surfaces);
    void trigger(const std::vector<Target>& targets);
    // Connects the targets with one OSC bundle and waits briefly until Resolume plays both;
    // absent, with the reason logged, when it did not (the send then connects through REST).
    std::optional<Confirmation> triggerByBundle(const AppConfig& config,
                                                const std::vector<Target>& targets);
    Confirmation confirmConnected(const std::vector<Target>& targets, std::int64_t timeoutMs);
    std::optional<double> positionSkew(const std::vector<Target>& targets);
    void rollback(const AppConfig& config, const SurfaceSet& surfaces = SurfaceSet::both());
    void followUpPoll();
    // The item's pre-staged pair, held for the send, when both clips still hold its cards and
    // neither is connected.
    std::optional<SlotRotation::Allocation>
    intactStagedPair(const std::string& itemId, const AppConfig& config, const CardPaths& cards);
    // Both clips of the pair hold the cards (and, when `idle`, neither is connected).
    bool pairHolds(const AppConfig& config, const CardPaths& cards, std::int64_t offset, bool idle);
    // Fails with the status message unless the composition is validated and connected.
    void requireConnected() const;
    // "Wide Wall", "4K" or both, for the targets (one per surface, wall first) that were not
    // confirmed.
    static std::string unconfirmedSurfaces(const SurfaceSet& surfaces,
                                           const Confirmation& confirmation);
    void showAgainLocked(const std::string& itemId);

    // Starts a poll unless one is running; returns the one running.
    std::shared_ptr<PollFlight> joinPoll();
    void poll();
    void refreshLiveView(const AppConfig& config);
    // Counts the polls in which the live item's card was on none of its surfaces.
    void watchLiveItem(const std::optional<QueueItem>& live,
                       const std::map<SurfaceId, SurfaceLiveView>& views);
    SurfaceLiveView liveViewFor(const std::optional<ClipInfo>& clip);

    ShowControllerOptions options;
    std::shared_ptr<ResolumeRestClient> rest;

    mutable std::mutex stateLock;
    ServerStatus _status = ServerStatus::initial();
    bool _validated = false;
    std::optional<std::string> _fingerprint;
    LiveWatch _liveWatch;
    // The item a clear is taking off the surfaces; the coordinator ends it once the clear is
    // confirmed, so it is not missing.
    std::optional<std::string> _clearing;
    // A shortage of file handles has been logged since Resolume last answered.
    bool _shortageLogged = false;

    SlotRotation rotation;

    FifoMutex showLock;

    std::optional<Task<void>> pollTask;
    std::mutex pollFlightLock;
    std::shared_ptr<PollFlight> _pollFlight;
    std::atomic<bool> stopped{false};
    // Last, so that its jobs end before the members they use go.
    KeyedWorkPool stagingPool{STAGING_THREADS};
};

} // namespace ambertide
