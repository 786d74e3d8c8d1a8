/*
 * Queue changes are written to the store first and reach the in-memory picture only after that
 * write succeeds, so a write that throws announces nothing. After a write, the snapshot is updated
 * under `lock`, the change signal is scheduled, an event for the item goes out where one applies,
 * and the full state follows last. Checks on an item's status read the store, not the snapshot.
 * Most changes re-read the whole list, while createItem() and refreshItem() can patch a single
 * entry.
 */
#include "state/show_state.hpp"

#include "core/errors.hpp"

#include <algorithm>

namespace ambertide {

namespace {

// Shared by heldItem() and the two callers that write after it, so an item that stops being held
// between check and write gives the same message as one that never was.
constexpr const char* NOT_HELD = "Only messages waiting for approval can be approved or rejected";
// Kept on a rejected message, so that its undo puts it back among those waiting for approval.
constexpr const char* REJECTED_REASON = "Rejected before it was shown";

} // namespace

// The configuration comes first because its ordering decides how the items are listed. No lock is
// taken, as no other thread can reach the object yet.
ShowState::ShowState(std::shared_ptr<SQLiteStore> itemStore) : store(std::move(itemStore)) {
    _snapshot.config = store->getConfig();
    _snapshot.items = store->listQueueItems(_snapshot.config.queueOrdering);
    if (auto live = store->getLiveItem()) {
        _snapshot.activeItemId = live->id;
    }
    _snapshot.status = ServerStatus::initial();
}

// The signal has its own lock and lives in a shared object, so that a scheduled task can look at
// it without touching the state. Installing again also affects tasks already scheduled: they read
// `_changed` when they run, not when they were queued.
void ShowState::installChangeSignal(Scheduler schedule, std::function<void()> changed) {
    std::lock_guard guard(signal->lock);
    signal->_schedule = std::move(schedule);
    signal->_changed = std::move(changed);
}

ShowState::Snapshot ShowState::snapshot() const {
    std::lock_guard guard(lock);
    return _snapshot;
}

AppConfig ShowState::config() const {
    std::lock_guard guard(lock);
    return _snapshot.config;
}

ServerStatus ShowState::status() const {
    std::lock_guard guard(lock);
    return _snapshot.status;
}

// The two reads fail separately: when listing throws, the items become empty but the live item is
// still looked up, and the reverse. A failed read therefore shows nothing instead of keeping old
// data. The mutex is not recursive, so this must not lock it again.
void ShowState::refreshed() {
    try {
        _snapshot.items = store->listQueueItems(_snapshot.config.queueOrdering);
    } catch (const std::exception&) {
        _snapshot.items.clear();
    }
    try {
        auto live = store->getLiveItem();
        _snapshot.activeItemId = live ? std::optional(live->id) : std::nullopt;
    } catch (const std::exception&) {
        _snapshot.activeItemId.reset();
    }
}

// The inner block ends the lock before notify(). A scheduler that ran its task at once would
// otherwise deadlock as soon as `changed` called snapshot().
void ShowState::refreshAndNotify() {
    {
        std::lock_guard guard(lock);
        refreshed();
    }
    notify();
}

// The scheduler is copied out so that it runs without the signal's lock, which the task itself
// takes. Until one is installed, changes are simply not signalled.
void ShowState::notify() {
    Scheduler schedule;
    {
        std::lock_guard guard(signal->lock);
        schedule = signal->_schedule;
    }
    if (!schedule) {
        return;
    }
    // The task holds only a weak pointer, so a pending task does not keep the signal alive.
    schedule([weak = std::weak_ptr<ChangeSignal>(signal)] {
        auto alive = weak.lock();
        if (!alive) {
            return;
        }
        std::function<void()> changed;
        {
            std::lock_guard guard(alive->lock);
            changed = alive->_changed;
        }
        if (changed) {
            changed();
        }
    });
}

void ShowState::publishItemEvent(const std::string& name, const QueueItem& item) const {
    eventBus.publish({name, item});
}

// Endings (deleted, canceled, expired) carry the id alone; created, updated and live events carry
// the whole item.
void ShowState::publishIdEvent(const std::string& name, const std::string& id) const {
    eventBus.publish({name, ShowEvent::ItemId{id}});
}

QueueItem ShowState::createItem(const std::string& tableNumber, const std::string& message,
                                const std::optional<std::string>& photoAssetId, CardLayout layout,
                                QueueItemStatus status,
                                const std::vector<std::string>& flaggedWords,
                                MessageSource source) {
    QueueItem item = store->createQueueItem(tableNumber, message, photoAssetId, layout, status,
                                            flaggedWords, source);
    {
        // Placed where the store lists it (held ones first, then by creation time), without
        // re-reading the whole queue for each new message.
        std::lock_guard guard(lock);
        const bool newestFirst = _snapshot.config.queueOrdering == QueueOrdering::Newest;
        const bool held = item.status == QueueItemStatus::Held;
        // Finds the first listed item that the new one must precede; if there is none, the end
        // iterator makes the insert an append, which also covers an empty list. With newest first
        // and queued items from 12:00 and 11:00, one created at 12:05 stops at 12:00 and goes
        // before it; in the other order it passes both and lands last. Equal times put the new
        // item first under newest first, otherwise after its equals.
        auto place = std::find_if(_snapshot.items.begin(), _snapshot.items.end(),
                                  [&](const QueueItem& listed) {
                                      // When just one of the two is held, time does not count: a
                                      // held item stops at the first item that is not held, and
                                      // any other item walks past the held ones.
                                      if (held != (listed.status == QueueItemStatus::Held)) {
                                          return held;
                                      }
                                      return newestFirst ? listed.createdAt <= item.createdAt
                                                         : listed.createdAt > item.createdAt;
                                  });
        _snapshot.items.insert(place, item);
    }
    notify();
    publishItemEvent("queue:item_created", item);
    publishFullState();
    return item;
}

// The snapshot is re-read once for the whole list instead of once per message. The result keeps
// the order of `messages`, and an empty list still refreshes and publishes the full state.
std::vector<QueueItem> ShowState::createItems(const std::vector<ListedMessage>& messages) {
    std::vector<QueueItem> items;
    items.reserve(messages.size());
    for (const ListedMessage& listed : messages) {
        items.push_back(store->createQueueItem(listed.tableNumber, listed.message, std::nullopt,
                                               listed.layout));
    }
    refreshAndNotify();
    for (const QueueItem& item : items) {
        publishItemEvent("queue:item_created", item);
    }
    publishFullState();
    return items;
}

// Returns the item as stored before the change, which deleteItem() relies on for its result and
// for the error it keeps. `verb` completes the message, as in "Only waiting or failed items can be
// edited".
QueueItem ShowState::waitingOrFailed(const std::string& id, const char* verb) {
    auto existing = store->getQueueItem(id);
    if (!existing) {
        throw ShowError::notFound("Item not found");
    }
    if (!isWaiting(existing->status)) {
        throw ShowError::conflict(std::string("Only waiting or failed items can be ") + verb);
    }
    return *existing;
}

// This check alone does not protect the write that follows, since the item may change in between.
// approveItem() and rejectItem() therefore name Held again in the write and treat an empty result
// as a conflict.
QueueItem ShowState::heldItem(const std::string& id) {
    auto existing = store->getQueueItem(id);
    if (!existing) {
        throw ShowError::notFound("Item not found");
    }
    if (existing->status != QueueItemStatus::Held) {
        throw ShowError::conflict(NOT_HELD);
    }
    return *existing;
}

QueueItem ShowState::approveItem(const std::string& id) {
    heldItem(id);
    auto approved = store->markQueueItemStatus(id, QueueItemStatus::Queued, std::nullopt,
                                               QueueItemStatus::Held);
    if (!approved) {
        throw ShowError::conflict(NOT_HELD);
    }
    refreshAndNotify();
    publishItemEvent("queue:item_updated", *approved);
    publishFullState();
    return *approved;
}

// The row is marked deleted rather than removed, and the reason is stored as its last error, where
// restoreItem() looks for it.
QueueItem ShowState::rejectItem(const std::string& id) {
    QueueItem existing = heldItem(id);
    if (!store->markQueueItemStatus(id, QueueItemStatus::Deleted, REJECTED_REASON,
                                    QueueItemStatus::Held)) {
        throw ShowError::conflict(NOT_HELD);
    }
    refreshAndNotify();
    publishIdEvent("queue:item_deleted", id);
    publishFullState();
    return existing;
}

QueueItem ShowState::updateItem(const std::string& id,
                                const std::optional<std::string>& tableNumber,
                                const std::optional<std::string>& message,
                                const PhotoUpdate& photoAssetId,
                                const std::optional<CardLayout>& layout) {
    QueueItem existing = waitingOrFailed(id, "edited");
    auto updated = store->updateQueueItem(id, tableNumber, message, photoAssetId, layout);
    // The item was there for the check above, so an empty result here is reported as an item that
    // has since gone.
    if (!updated) {
        throw ShowError::notFound("Item not found");
    }
    refreshAndNotify();
    publishItemEvent("queue:item_updated", *updated);
    publishFullState();
    return *updated;
}

QueueItem ShowState::deleteItem(const std::string& id) {
    QueueItem existing = waitingOrFailed(id, "deleted");
    // The error stays with the row, so an undo brings a failed message back as failed.
    store->markQueueItemStatus(id, QueueItemStatus::Deleted, existing.lastError);
    refreshAndNotify();
    publishIdEvent("queue:item_deleted", id);
    publishFullState();
    return existing;
}

// Unlike deleteItem(), this does not test the current status first. An unknown id returns before
// anything is refreshed or published.
std::optional<QueueItem> ShowState::mutateStatus(const std::string& id, QueueItemStatus status,
                                                 const std::optional<std::string>& lastError) {
    auto updated = store->markQueueItemStatus(id, status, lastError);
    if (!updated) {
        return std::nullopt;
    }
    refreshAndNotify();
    switch (status) {
    case QueueItemStatus::Canceled:
        publishIdEvent("queue:item_canceled", id);
        break;
    case QueueItemStatus::Expired:
        publishIdEvent("queue:item_expired", id);
        break;
    case QueueItemStatus::Deleted:
        publishIdEvent("queue:item_deleted", id);
        break;
    default:
        // A failure shows in the full state alone.
        break;
    }
    publishFullState();
    return updated;
}

// Writes nothing itself: the snapshot picks up the live item from the store, while the event
// carries `item` as the caller passed it.
void ShowState::queueItemWentLive(const QueueItem& item) {
    refreshAndNotify();
    publishItemEvent("queue:item_live", item);
    publishFullState();
}

QueueItem ShowState::restoreItem(const std::string& id) {
    const auto existing = store->getQueueItem(id);
    if (!existing) {
        throw ShowError::notFound("Item not found");
    }
    std::optional<QueueItem> restored;
    // Must come before the plain deleted case: a rejected message also has a last error and would
    // come back as failed there. The text is compared exactly, so rewording the constant would do
    // the same to messages already rejected. The empty last argument drops the reason on return.
    if (existing->status == QueueItemStatus::Deleted && existing->lastError == REJECTED_REASON) {
        restored = store->restoreQueueItem(id, QueueItemStatus::Deleted, QueueItemStatus::Held, {});
    } else if (existing->status == QueueItemStatus::Deleted) {
        // The kept error picks the target: a message deleted with "Send timed out" returns as
        // failed with that text, one without an error returns as queued.
        restored = store->restoreQueueItem(id, QueueItemStatus::Deleted,
                                           existing->lastError ? QueueItemStatus::Failed
                                                               : QueueItemStatus::Queued,
                                           existing->lastError);
    } else if (existing->status == QueueItemStatus::Canceled) {
        restored = store->restoreQueueItem(id, QueueItemStatus::Canceled, QueueItemStatus::Queued,
                                           std::nullopt);
    }
    // Reached both when the status matched no case and when the store restored nothing.
    if (!restored) {
        throw ShowError::conflict("Only deleted or canceled items can be restored");
    }
    refreshAndNotify();
    publishItemEvent("queue:item_updated", *restored);
    publishFullState();
    return *restored;
}

std::optional<QueueItem> ShowState::extendLiveItem(const std::string& id,
                                                   const std::string& expiresAt) {
    auto extended = store->setLiveExpiry(id, expiresAt);
    if (!extended) {
        return std::nullopt;
    }
    refreshAndNotify();
    publishItemEvent("queue:item_updated", *extended);
    publishFullState();
    return extended;
}

std::optional<QueueItem> ShowState::narrowLive(const std::string& id, const SurfaceSet& surfaces) {
    auto updated = store->setLiveSurfaces(id, surfaces);
    if (!updated) {
        return std::nullopt;
    }
    refreshAndNotify();
    publishItemEvent("queue:item_updated", *updated);
    publishFullState();
    return updated;
}

AppConfig ShowState::updateConfig(const nlohmann::json& patch) {
    AppConfig config = store->updateConfig(patch);
    {
        std::lock_guard guard(lock);
        // Re-read under the lock: a concurrent update may have been stored after this one,
        // and the snapshot must not keep the older configuration.
        try {
            config = store->getConfig();
        } catch (const std::exception&) {
        }
        // Set before refreshed(), which lists the items by the snapshot's ordering; the other way
        // round, a changed ordering would show only after a later refresh. If the re-read above
        // threw, `config` still holds what the update returned.
        _snapshot.config = config;
        refreshed();
    }
    notify();
    eventBus.publish({"config:updated", config});
    publishFullState();
    return config;
}

// Comparing and storing under one lock means that two threads reporting the same new status
// announce it once. No full state follows, because that payload holds only items and the live id.
void ShowState::setStatus(const ServerStatus& status) {
    {
        std::lock_guard guard(lock);
        if (_snapshot.status == status) {
            return;
        }
        _snapshot.status = status;
    }
    notify();
    eventBus.publish({"server:status", status});
}

// The size is tested before adding, so a count of 0 gives an empty list. Fewer ids come back when
// fewer items are waiting.
std::vector<std::string> ShowState::nextWaiting(std::size_t count) const {
    std::vector<std::string> ids;
    std::lock_guard guard(lock);
    for (const auto& item : _snapshot.items) {
        if (ids.size() == count) {
            break;
        }
        if (isWaiting(item.status)) {
            ids.push_back(item.id);
        }
    }
    return ids;
}

void ShowState::refresh() {
    refreshAndNotify();
    publishFullState();
}

void ShowState::refreshItem(const std::string& id) {
    {
        std::lock_guard guard(lock);
        auto listed = std::find_if(_snapshot.items.begin(), _snapshot.items.end(),
                                   [&](const QueueItem& item) { return item.id == id; });
        std::optional<QueueItem> stored;
        try {
            stored = store->getQueueItem(id);
        } catch (const std::exception&) {
            // Left as it was; the next change re-reads the queue.
        }
        // The entry is replaced in place only if it is listed, was read and kept its status;
        // anything else re-reads the whole list, since a new status can move or remove it. The end
        // test comes first because `listed` may not be dereferenced otherwise.
        if (listed == _snapshot.items.end() || !stored || stored->status != listed->status) {
            refreshed();
        } else {
            *listed = std::move(*stored);
        }
    }
    notify();
    publishFullState();
}

ShowEvent::FullState ShowState::fullState() const {
    std::lock_guard guard(lock);
    return {_snapshot.items, _snapshot.activeItemId};
}

// fullState() takes and releases `lock` before publishing, so this must not be called with the
// lock held. The payload is read at this moment and may already include a later change from
// another thread.
void ShowState::publishFullState() const {
    eventBus.publish({"queue:full_state", fullState()});
}

} // namespace ambertide
