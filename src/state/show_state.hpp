#pragma once
// The live picture of the show and the only path by which queue items change. Safe from any
// thread: `lock` guards the snapshot only and is held while the store is read (lock order: show
// state before store, never the reverse); nothing is called back under it. Events (records, not
// wire text) are published and the change signal is scheduled after it is released. The change
// signal runs wherever the installed scheduler puts it (the window's main thread) and never after
// the state is gone.

#include "core/config.hpp"
#include "core/message_list.hpp"
#include "core/records.hpp"
#include "state/event_bus.hpp"
#include "state/show_snapshot.hpp"
#include "store/sqlite_store.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ambertide {

class ShowState {
public:
    using Snapshot = ShowSnapshot;

    // Runs a task later on the thread that owns the window.
    using Scheduler = std::function<void(std::function<void()>)>;

    // Reads the configuration, the listed items and the live item; store failures fail it.
    explicit ShowState(std::shared_ptr<SQLiteStore> itemStore);
    ShowState(const ShowState&) = delete;
    ShowState& operator=(const ShowState&) = delete;

    // After every change of the snapshot, `changed` is handed to `schedule`; a task that runs
    // after the state is gone does nothing.
    void installChangeSignal(Scheduler schedule, std::function<void()> changed);

    Snapshot snapshot() const;
    // Copies of one part of the snapshot, for readers that need nothing else.
    AppConfig config() const;
    ServerStatus status() const;
    EventBus& bus() { return eventBus; }

    QueueItem createItem(const std::string& tableNumber, const std::string& message,
                         const std::optional<std::string>& photoAssetId, CardLayout layout,
                         QueueItemStatus status = QueueItemStatus::Queued,
                         const std::vector<std::string>& flaggedWords = {},
                         MessageSource source = MessageSource::Desk);
    // A prepared list: every item stored first, then one full state for all of them.
    std::vector<QueueItem> createItems(const std::vector<ListedMessage>& messages);
    // A held item joins the queue; returns it queued.
    QueueItem approveItem(const std::string& id);
    // A held item leaves as a deleted one would; returns it as it was before.
    QueueItem rejectItem(const std::string& id);
    QueueItem updateItem(const std::string& id, const std::optional<std::string>& tableNumber,
                         const std::optional<std::string>& message, const PhotoUpdate& photoAssetId,
                         const std::optional<CardLayout>& layout);
    // Returns the item as it was before.
    QueueItem deleteItem(const std::string& id);
    // `status` is canceled, expired, deleted or failed; absent for an unknown id.
    std::optional<QueueItem> mutateStatus(const std::string& id, QueueItemStatus status,
                                          const std::optional<std::string>& lastError);
    // After the store marked the item live.
    void queueItemWentLive(const QueueItem& item);
    // Undoes an ending: a deleted item waits again as it did (failed when it kept its error), a
    // canceled one is queued again. Fails for any other item.
    QueueItem restoreItem(const std::string& id);
    // Stores the live item's new clear time, then announces it; absent when it is not live.
    std::optional<QueueItem> extendLiveItem(const std::string& id, const std::string& expiresAt);
    // The live item now carried by fewer surfaces: stored, then announced as an update; absent
    // unless it is live.
    std::optional<QueueItem> narrowLive(const std::string& id, const SurfaceSet& surfaces);
    AppConfig updateConfig(const nlohmann::json& patch);
    // Publishes only when the status differs from the current one.
    void setStatus(const ServerStatus& status);
    // The ids of the first `count` waiting items in the snapshot's (send) order, read without
    // copying the queue.
    std::vector<std::string> nextWaiting(std::size_t count) const;
    // Re-reads the items and the live item, and publishes the full state.
    void refresh();
    // Re-reads one item whose cards changed (its place in the queue did not), and publishes the
    // full state; cheaper than refresh on a long queue.
    void refreshItem(const std::string& id);

    // The "queue:full_state" payload: the listed items and the live item's id.
    ShowEvent::FullState fullState() const;
    void publishFullState() const;

private:
    struct ChangeSignal {
        std::mutex lock;
        Scheduler _schedule;
        std::function<void()> _changed;
    };

    // Re-reads items and live item into the snapshot; the caller holds `lock`. Never fails.
    void refreshed();
    void refreshAndNotify();
    void notify();
    // The stored item, when it may still be edited or deleted (`verb`).
    QueueItem waitingOrFailed(const std::string& id, const char* verb);
    // The stored item, when it waits for approval.
    QueueItem heldItem(const std::string& id);
    void publishItemEvent(const std::string& name, const QueueItem& item) const;
    void publishIdEvent(const std::string& name, const std::string& id) const;

    std::shared_ptr<ChangeSignal> signal = std::make_shared<ChangeSignal>();
    mutable std::mutex lock;
    Snapshot _snapshot;
    EventBus eventBus;
    std::shared_ptr<SQLiteStore> store;
};

} // namespace ambertide
