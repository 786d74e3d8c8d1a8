/*
 * Implements ShowOperations on top of an AppCoordinator that works in a temporary directory, so UI
 * tests run against real storage. Queries such as snapshot() go straight to the coordinator, while
 * operations such as deleteMessage() note their call as a line of text and write to the state or
 * store directly. A test prepares items through state(), store() or add(), lets the window act,
 * then reads calls() and sentPatches(). The call list, the patches and the port share one mutex,
 * so these can be used from several threads.
 */
#pragma once
// A stand-in for the coordinator behind the window: a real coordinator's store, show state and
// queries in a scratch directory, with the operations that would render or reach Resolume
// answered by handlers a test sets. Handlers are set before the window calls them; calls are
// recorded under a lock.

#include "app/app_coordinator.hpp"
#include "coordinator_probe.hpp"
#include "core/ids.hpp"
#include "state/show_operations.hpp"
#include "test_support.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

namespace ambertide::testing {

class FakeShow : public ShowOperations {
public:
    FakeShow() {
        AppCoordinator::Options options;
        options.storageRoot = dir.file("root");
        // Built from storageRoot, which therefore has to be set first: the database ends up at
        // root/sqlite/ambertide.db inside the temporary directory.
        options.dbPath =
            (std::filesystem::path(*options.storageRoot) / "sqlite" / "ambertide.db").string();
        // With monitoring off, a test sets the Resolume status itself through state().setStatus().
        options.monitorResolume = false;
        options.lanEnabled = false;
        coordinator = AppCoordinator::create(options);
    }

    // Changes made through state() or store() bypass record(), so a test can prepare items without
    // adding to calls(). Both references are good only as long as the coordinator lives.
    ShowState& state() { return inside(coordinator).state(); }
    SQLiteStore& store() { return inside(coordinator).store(); }
    const StorageDirectories& storage() const { return coordinator->storage(); }

    void startIfNeeded() override { record("start"); }
    // Stored as the coordinator stores it; the render is only recorded.
    QueueItem saveMessage(const MessageDraft& draft) override {
        // The draft's id decides between changing a stored item and creating one. On an update the
        // photo is always passed along, so a draft without a photo takes the stored one away
        // instead of leaving it.
        const QueueItem saved =
            draft.id ? state().updateItem(*draft.id, draft.tableNumber, draft.message,
                                          PhotoUpdate(draft.photoAssetId), draft.layout)
                     : state().createItem(draft.tableNumber, draft.message, draft.photoAssetId,
                                          draft.layout);
        // Recorded after the store, unlike the other operations: a new item has its id only now,
        // and a refused update throws before this line and leaves no render in calls().
        record("render " + saved.id);
        return saved;
    }
    DeliveryResult deliver(const DeliveryRequest& request) override {
        record("deliver " + request.message);
        return {};
    }
    PhotoAsset importPhoto(const std::string& originalName, const std::string& mimeType,
                           std::string_view data) override {
        record("import " + originalName + " " + mimeType + " " + std::to_string(data.size()));
        PhotoAsset asset;
        asset.id = newUUID();
        asset.originalFilename = originalName;
        // The name comes from the new id, so importing the same photo twice gives two files. The
        // extension is .png whatever mimeType says.
        asset.storageFilename = asset.id + ".png";
        asset.mimeType = mimeType;
        asset.sizeBytes = std::int64_t(data.size());
        asset.localOriginalPath = dir.write(asset.storageFilename, std::string(data));
        // No smaller picture is made; the thumbnail path names the same file as the original.
        asset.localThumbnailPath = asset.localOriginalPath;
        asset.createdAt = nowTimestamp();
        return store().createPhotoAsset(asset);
    }
    QueueItem deleteMessage(const std::string& id) override {
        record("delete " + id);
        return state().deleteItem(id);
    }
    std::pair<QueueItem, SendTimings> sendMessage(const std::string& id,
                                                  const SurfaceSet& surfaces) override {
        record("send " + id + (surfaces.isBoth() ? "" : " to " + surfaces.text()));
        // Runs before the item is made live: while the handler blocks, the item keeps its earlier
        // status, and if it throws, the item never goes live. An unset std::function would throw
        // when called, hence the check.
        if (onSend) {
            onSend(id);
        }
        return {makeLive(id, surfaces), SendTimings{}};
    }
    QueueItem cancelItem(const std::string& id) override {
        record("cancel " + id);
        return *state().mutateStatus(id, QueueItemStatus::Canceled, std::nullopt);
    }
    // Leaves the live item as it is in the store. A test that needs it gone changes the state
    // itself, for example in onClear.
    void clearLive() override {
        record("clear");
        if (onClear) {
            onClear();
        }
    }
    // Shares onClear with clearLive(); only the recorded text tells them apart, "clear" alone
    // against "clear" and the surface.
    void clearSurface(SurfaceId surface) override {
        record("clear " + std::string(toText(surface)));
        if (onClear) {
            onClear();
        }
    }
    AppConfig updateSettings(const nlohmann::json& patch) override {
        {
            // The lock covers just this push. The mutex is not recursive, so holding it during
            // updateConfig() would deadlock if anything called from there came back to record().
            std::lock_guard guard(lock);
            // Kept before validation, so sentPatches() also holds a patch that validation throws
            // on. Nothing goes into calls().
            _patches.push_back(patch);
        }
        validateConfigLikePatch(patch);
        return state().updateConfig(patch);
    }

    ShowSnapshot snapshot() const override { return coordinator->snapshot(); }
    AppConfig config() const override { return coordinator->config(); }
    ServerStatus status() const override { return coordinator->status(); }
    std::optional<PhotoAsset> photoAsset(const std::string& id) const override {
        return coordinator->photoAsset(id);
    }
    std::optional<ItemCardFiles> itemCardFiles(const QueueItem& item) const override {
        return coordinator->itemCardFiles(item);
    }
    std::int64_t wallLetterHeight(const MessageDraft& draft) const override {
        return coordinator->wallLetterHeight(draft);
    }
    std::optional<std::pair<std::string, std::string>> clipThumbnail(std::int64_t) override {
        return std::nullopt;
    }
    void watchChanges(Scheduler schedule, std::function<void()> changed) override {
        coordinator->watchChanges(std::move(schedule), std::move(changed));
    }
    std::string subscribe(EventHandler handler) override {
        return coordinator->subscribe(std::move(handler));
    }
    void unsubscribe(const std::string& id) override { coordinator->unsubscribe(id); }
    std::vector<std::string> templates() const override { return coordinator->templates(); }
    std::vector<std::string> saveTemplates(const std::vector<std::string>& texts) override {
        return coordinator->saveTemplates(texts);
    }
    // Stored as the coordinator stores them; the renders are only recorded.
    std::vector<QueueItem> importMessages(const std::vector<ListedMessage>& messages) override {
        // Starts like the record of importPhoto(), but only a count follows: "import 2" for two
        // messages.
        record("import " + std::to_string(messages.size()));
        return state().createItems(messages);
    }
    void exportNight(const std::string& zipPath,
                     const std::function<void(double)>& progress) override {
        record("export");
        coordinator->exportNight(zipPath, progress);
    }
    // Stored as the coordinator stores it, without the timer.
    QueueItem extendLive(const std::string& id, std::int64_t seconds) override {
        record("extend " + id + " " + std::to_string(seconds));
        const auto item = store().getQueueItem(id);
        // Time is added to the stored expiry, not to now: 20:00:10 plus 30 seconds gives 20:00:40,
        // and an expiry long past may stay in the past. Now is used only if the item or its expiry
        // is missing or cannot be parsed.
        const auto from = item && item->expiresAt ? parseTimestamp(*item->expiresAt) : std::nullopt;
        return *state().extendLiveItem(
            id, formatTimestamp(from.value_or(std::chrono::system_clock::now()) +
                                std::chrono::seconds(seconds)));
    }
    // Stored as the coordinator stores it; a message back from the air is made live at once.
    QueueItem restoreItem(const std::string& id) override {
        record("restore " + id);
        // Read before restoreItem() changes the status, because the canceled status decides below
        // whether the item goes live again.
        const auto before = store().getQueueItem(id);
        const QueueItem restored = state().restoreItem(id);
        return before && before->status == QueueItemStatus::Canceled ? makeLive(id) : restored;
    }
    std::vector<QueueItem> shownItems() const override { return coordinator->shownItems(); }
    // A copy saved as saveMessage saves it.
    QueueItem showAgain(const std::string& id) override {
        record("again " + id);
        const auto shown = store().getQueueItem(id);
        // Without an id saveMessage() creates a new item, so calls() gains two lines: "again" with
        // the old id, then "render" with the new one. The old id must be in the store.
        return saveMessage(
            {std::nullopt, shown->tableNumber, shown->message, shown->photoAssetId, shown->layout});
    }
    std::pair<QueueItem, SendTimings> replaceLive(const std::string& id,
                                                  const SurfaceSet& = SurfaceSet::both()) override {
        // The surfaces argument is ignored; the replacement goes live on both. onSend is not run
        // here.
        record("replace " + id);
        // The current live item is canceled before the next is marked live, so the two are not
        // live together. With nothing live this step is skipped.
        if (const auto live = store().getLiveItem()) {
            state().mutateStatus(live->id, QueueItemStatus::Canceled, std::nullopt);
        }
        return {makeLive(id), SendTimings{}};
    }
    QueueItem approveMessage(const std::string& id) override {
        record("approve " + id);
        return state().approveItem(id);
    }
    QueueItem rejectMessage(const std::string& id) override {
        record("reject " + id);
        return state().rejectItem(id);
    }
    AutoplayStatus autoplayStatus() const override { return coordinator->autoplayStatus(); }
    AutoplayStatus setAutoplay(std::optional<bool> on, std::optional<bool> hold) override {
        // Only the values given are named: on alone gives "autoplay on", off with a hold gives
        // "autoplay off hold", and neither gives plain "autoplay".
        record(std::string("autoplay") + (on ? *on ? " on" : " off" : "") +
               (hold ? *hold ? " hold" : " release" : ""));
        return coordinator->setAutoplay(on, hold);
    }
    std::size_t signedInPhones() const override { return phonesSignedIn; }
    void testTheWall() override {
        record("test the wall");
        if (onTestCard) {
            onTestCard();
        }
    }

    std::optional<std::uint16_t> listeningLanPort() const override {
        std::lock_guard guard(lock);
        return _listeningPort;
    }
    void setListeningLanPort(std::optional<std::uint16_t> port) {
        std::lock_guard guard(lock);
        _listeningPort = port;
    }

    // The item as Resolume's confirmation would leave it.
    QueueItem makeLive(const std::string& id, const SurfaceSet& surfaces = SurfaceSet::both()) {
        // The store is changed first, and the item it returns is what the state is told about. The
        // id must be one the store can mark live, as the result is used unchecked.
        auto live = store().markQueueItemLive(id, 0, 2, 2, "2030-01-01T00:00:00.000Z", surfaces);
        state().queueItemWentLive(*live);
        return *live;
    }
    QueueItem add(const std::string& table, const std::string& message) {
        return state().createItem(table, message, std::nullopt, CardLayout::Auto);
    }

    // Returns a copy made under the lock, so a test can walk through it while further calls are
    // being recorded.
    std::vector<std::string> calls() {
        std::lock_guard guard(lock);
        return _recorded;
    }
    std::vector<nlohmann::json> sentPatches() {
        std::lock_guard guard(lock);
        return _patches;
    }

    // Run inside sendMessage, clearLive and testTheWall, on the calling thread; may block or
    // throw.
    std::function<void(const std::string&)> onSend;
    std::function<void()> onClear;
    std::function<void()> onTestCard;
    std::atomic<std::size_t> phonesSignedIn{0};

private:
    // Takes the lock itself, so it must not be called by code that already holds it.
    void record(const std::string& call) {
        std::lock_guard guard(lock);
        _recorded.push_back(call);
    }

    // Declared before the coordinator, so it is created first and destroyed last: the directory
    // outlasts this object's hold on the coordinator using it.
    TempDir dir;
    std::shared_ptr<AppCoordinator> coordinator;
    // Guards the three members below; mutable because the const listeningLanPort() locks it too.
    // The handlers are not covered.
    mutable std::mutex lock;
    std::vector<std::string> _recorded;
    std::vector<nlohmann::json> _patches;
    std::optional<std::uint16_t> _listeningPort;
};

} // namespace ambertide::testing
