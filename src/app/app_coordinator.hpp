#pragma once
// The one object that owns the running show: storage directories, store, show state, the
// Resolume client, the show controller, the card renderer and the background task registries.
// Built once through create() and owned by a shared_ptr; every callback it hands out holds it
// weakly, and the front ends reach it only as ShowOperations. Its operations may be called from
// any thread and hold no lock across an operation, but for the end of a live item (cancel, clear,
// expiry), which runs under `endingLock` so that an item ends once; the blocking ones (marked)
// belong off the window's main thread.

#include "app/job_registry.hpp"
#include "core/records.hpp"
#include "lan/lan_server.hpp"
#include "resolume/resolume_rest_client.hpp"
#include "resolume/show_controller.hpp"
#include "state/show_operations.hpp"
#include "state/show_state.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ambertide {

class CardRenderer;

// Milliseconds from now until the timestamp, rounded half away from zero; 0 when it has passed
// or cannot be read.
std::int64_t delayUntil(const std::string& expiresAt);

class AppCoordinator final : public ShowOperations,
                             public std::enable_shared_from_this<AppCoordinator> {
public:
    struct Options {
        std::string dbPath;
        // Absent: the default support directory.
        std::optional<std::string> storageRoot;
        bool monitorResolume = true;
        std::int64_t pollIntervalMs = 2000;
        bool lanEnabled = true;
        // Replaces the configured LAN port.
        std::optional<std::uint16_t> lanPort;
        // Told the bound port once the LAN server listens (at start).
        std::function<void(std::uint16_t)> onLanListening;
        // Told the port and the reason when the LAN server cannot listen (at start).
        std::function<void(std::int64_t port, const std::string& reason)> onLanFailed;
        // When set, asked for the Resolume host and port instead of the configuration.
        std::function<std::pair<std::string, int>()> resolumeTargetOverride;
        // When set, receives the show controller's log lines instead of standard error.
        std::function<void(const std::string&)> log;
        // How soon a failed automatic clear is tried again.
        std::int64_t expiryRetryMs = 5000;
        // How long the test card stays on the surfaces.
        std::int64_t testCardMs = 10000;
    };

    // Builds everything in order: directories, store, path overrides, show state, Resolume
    // client, show controller and, when enabled, the LAN server. Fails with the file system's or
    // the store's error. Touches no network.
    static std::shared_ptr<AppCoordinator> create(const Options& options);
    // Lays out the storage root (absent: the default support directory) and returns the
    // production options on it; fails with the file system's error.
    static Options productionOptions(const std::optional<std::string>& storageRoot);
    static std::shared_ptr<AppCoordinator>
    productionCoordinator(const std::optional<std::string>& storageRoot = std::nullopt);

    AppCoordinator(const AppCoordinator&) = delete;
    AppCoordinator& operator=(const AppCoordinator&) = delete;
    ~AppCoordinator() override;

    // At application exit: stops polling, closes the LAN listener and its event streams (waiting
    // for deliveries already being stored), cancels expiry timers, waits for running renders and
    // closes the store.
    void shutdownSync();

    // Removes orphan photo files, starts polling (when monitoring Resolume), the LAN listener (a
    // failure is logged and the rest runs on), re-renders and pre-stages every waiting item and
    // re-arms the expiry of the live item. Blocks until started.
    void start();
    // Runs start on a task of its own unless it has begun in this process; returns at once.
    void startIfNeeded() override;

    // Creates or edits the message through the show state, then renders and pre-stages it.
    QueueItem saveMessage(const MessageDraft& draft) override;
    // Photo intake on its own task, then the asset is stored. Blocks.
    PhotoAsset importPhoto(const std::string& originalName, const std::string& mimeType,
                           std::string_view data) override;
    // Returns the item as it was before.
    QueueItem deleteMessage(const std::string& id) override;
    // The item's cards for the configuration, rendered only when the stored ones do not match.
    // Blocks.
    CardPaths ensureItemCards(SQLiteStore& store, const AppConfig& config, const QueueItem& item);
    // Renders the item in the background, after the item's earlier jobs, and pre-stages it when
    // it is one of the next in send order.
    void renderAndStage(const std::string& id);
    void rerenderWaitingItems();
    // Waits for the item's render job, then sends it. Blocks.
    std::pair<QueueItem, SendTimings>
    sendMessage(const std::string& id, const SurfaceSet& surfaces = SurfaceSet::both()) override;
    // Clears the live item's surfaces and cancels it. Blocks.
    QueueItem cancelItem(const std::string& id) override;
    // Clears the live item's surfaces and cancels it, if any. Blocks.
    void clearLive() override;
    // More time for the live item; its clear is re-armed for the new time.
    QueueItem extendLive(const std::string& id, std::int64_t seconds) override;
    // Clears the live item, if any, then sends this one. Blocks.
    std::pair<QueueItem, SendTimings>
    replaceLive(const std::string& id, const SurfaceSet& surfaces = SurfaceSet::both()) override;
    // Undo of an ending; a message taken off the air is sent again. Blocks.
    QueueItem restoreItem(const std::string& id) override;
    std::vector<QueueItem> shownItems() const override;
    QueueItem showAgain(const std::string& id) override;
    // Clears one surface; the live item leaves it, and ends once it is on none. Blocks.
    void clearSurface(SurfaceId surface) override;
    // Clears the item's surfaces once it expires (or after the override, in milliseconds).
    void scheduleAutoExpire(const QueueItem& item,
                            std::optional<std::int64_t> delayOverrideMs = std::nullopt);
    // Validates and stores the patch; returns the new configuration.
    AppConfig updateSettings(const nlohmann::json& patch) override;
    // A LAN message with its photo: the photo is stored, then the item (its table, or "LAN"), which
    // is rendered and pre-staged in the background. Fails with the reason for the phone. Blocks.
    DeliveryResult deliver(const DeliveryRequest& request) override;

    ShowSnapshot snapshot() const override;
    AppConfig config() const override;
    ServerStatus status() const override;
    std::optional<PhotoAsset> photoAsset(const std::string& id) const override;
    std::optional<ItemCardFiles> itemCardFiles(const QueueItem& item) const override;
    std::int64_t wallLetterHeight(const MessageDraft& draft) const override;
    // Asks Resolume; any failure answers none. Blocks.
    std::optional<std::pair<std::string, std::string>> clipThumbnail(std::int64_t clipId) override;
    // The LAN listener's port while it listens.
    std::optional<std::uint16_t> listeningLanPort() const override;
    void watchChanges(Scheduler schedule, std::function<void()> changed) override;
    std::string subscribe(EventHandler handler) override;
    void unsubscribe(const std::string& id) override;
    std::vector<std::string> templates() const override;
    std::vector<std::string> saveTemplates(const std::vector<std::string>& texts) override;
    std::vector<QueueItem> importMessages(const std::vector<ListedMessage>& messages) override;
    void exportNight(const std::string& zipPath,
                     const std::function<void(double)>& progress) override;
    QueueItem approveMessage(const std::string& id) override;
    QueueItem rejectMessage(const std::string& id) override;
    AutoplayStatus autoplayStatus() const override;
    AutoplayStatus setAutoplay(std::optional<bool> on, std::optional<bool> hold) override;
    void testTheWall() override;
    std::size_t signedInPhones() const override;

    // The text of any failure, as every operator- or LAN-facing message shows it.
    static std::string describe(const std::exception_ptr& error);

    // Removes the item's render-and-stage job only while it is still job `recordId`.
    void finishJob(const std::string& id, std::int64_t recordId);

    const StorageDirectories& storage() const { return directories; }
    bool monitorResolume() const { return monitoring; }
    std::optional<std::uint16_t> lanPortOverride() const { return lanPort; }

private:
    // Tests look behind the operations through this, which only they define.
    friend struct CoordinatorProbe;
    struct Passkey {};

public:
    explicit AppCoordinator(Passkey) {}

private:
    // The construction steps, in their order; the Resolume client, the show controller and
    // the LAN server are built after the show state.
    void layOutStorage(const Options& options);
    void openStore(const Options& options);
    void createState();
    void createRestClient(const Options& options);
    void createShowController(const Options& options);
    void createLanServer(const Options& options);
    // Removes photo files no photo asset names, left by a show that was killed mid-intake.
    void removeOrphanPhotos();
    // Start-up and shutdown steps of the LAN server.
    void startLan();
    void stopLan();

    // What a message's cards are drawn from under the configuration; fails with
    // PhotoMissingError when its photo cannot be found.
    static CardRenderInput cardInput(SQLiteStore& store, const AppConfig& config,
                                     const std::string& message,
                                     const std::optional<std::string>& photoAssetId,
                                     CardLayout layout);

    // The steps of one render-and-stage job and of one expiry timer.
    void renderJob(const std::string& id, std::int64_t number);
    // The item's cards, and whether anything about them was stored just now.
    std::pair<CardPaths, bool> ensureCards(SQLiteStore& store, const AppConfig& config,
                                           const QueueItem& item);
    // Pre-stages the next waiting items in send order, once the queue has moved up.
    void stageNext();
    void expire(const QueueItem& item, std::uint64_t number);
    // Logs why the item's expiry failed, once for each reason in a row.
    void expiryFailed(const std::string& id, const std::string& reason);
    // The live item's card is on neither surface: shows it again for the rest of its time, or
    // ends it as expired when that fails or its time is up.
    void recoverLostLive(const std::string& id);
    void endLostLive(const std::string& id, const std::string& reason);
    // A phone's message, held for approval when the setting asks for it or it contains a
    // flagged word, then rendered (and pre-staged once queued) in the background.
    QueueItem savePhoneMessage(const DeliveryRequest& request, const std::string& photoAssetId);
    // Fails with "Approve this message first" for a held item.
    void refuseHeld(const std::string& id);
    // Arms, moves or drops the autoplay timer for the show as it is now.
    // Looks at `published` when given (the full state that prompted the look), else at the
    // state as it is now.
    void autoplayCheck(const ShowEvent::FullState* published = nullptr);
    // The gap is over: sends the oldest queued item through the one send; a failure holds
    // autoplay with its text.
    void autoplayFire(std::uint64_t number);
    void publishAutoplay();
    // The test card's time is up: clears the surfaces unless a message went live meanwhile.
    void endTestCard(std::uint64_t number);
    // One "[APP] " line, to the log option or standard error.
    void log(const std::string& line) const;

    std::shared_ptr<SQLiteStore> sqliteStore;
    std::shared_ptr<ShowState> showState;
    // When the coordinator was made: photo files written since are this process's own.
    std::filesystem::file_time_type createdAt = std::filesystem::file_time_type::clock::now();
    StorageDirectories directories;
    bool monitoring = true;
    std::optional<std::uint16_t> lanPort;
    std::int64_t expiryRetryMs = 5000;
    std::int64_t testCardMs = 10000;
    // Set while the test card is on the surfaces: autoplay waits for it.
    std::atomic<bool> testCardUp{false};
    std::function<void(const std::string&)> logSink;
    std::shared_ptr<ResolumeRestClient> restClient;
    std::shared_ptr<ShowController> showController;
    std::shared_ptr<CardRenderer> renderer;
    std::function<void(std::uint16_t)> onLanListening;
    std::function<void(std::int64_t, const std::string&)> onLanFailed;
    mutable std::mutex lanLock;
    std::shared_ptr<LANServer> _lan; // absent when disabled, and after shutdown
    // Held from the check that an item is live to its new status, around the clear.
    std::mutex endingLock;
    // The last expiry failure logged for each live item; under endingLock.
    std::map<std::string, std::string> _expiryFailures;
    // Autoplay's own state; its lock is taken after none of the others but the timers'.
    struct Autoplay {
        std::mutex lock;
        bool held = false;
        // A send of autoplay's is under way: nothing else is armed meanwhile.
        bool sending = false;
        std::optional<std::string> stoppedBecause;
        std::optional<std::string> nextItemId;
        std::optional<std::chrono::steady_clock::time_point> dueAt;
    };
    mutable Autoplay autoplay;
    // Set once shutdown begins; deliveries arriving later are turned away.
    std::atomic<bool> shuttingDown{false};
    // Last, so that their tasks end before the services they use go.
    ExpiryTimers timers;
    // Autoplay's one pending gap, under a single key.
    ExpiryTimers autoplayTimer;
    JobRegistry jobs;
    BackgroundTasks background;
};

} // namespace ambertide
