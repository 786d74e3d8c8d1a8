#include "state/show_state.hpp"

#include "core/errors.hpp"

namespace ambertide {

ShowState::ShowState(std::shared_ptr<SQLiteStore> itemStore) : store(std::move(itemStore)) {
    _snapshot.config = store->getConfig();
    _snapshot.items = store->listQueueItems(_snapshot.config.queueOrdering);
    if (auto live = store->getLiveItem()) {
        _snapshot.activeItemId = live->id;
    }
    _snapshot.status = ServerStatus::initial();
}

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

void ShowState::refreshAndNotify() {
    {
        std::lock_guard guard(lock);
        refreshed();
    }
    notify();
}

void ShowState::notify() {
    Scheduler schedule;
    {
        std::lock_guard guard(signal->lock);
        schedule = signal->_schedule;
    }
    if (!schedule) {
        return;
    }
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

void ShowState::publishIdEvent(const std::string& name, const std::string& id) const {
    eventBus.publish({name, ShowEvent::ItemId{id}});
}

QueueItem ShowState::createItem(const std::string& tableNumber, const std::string& message,
                                const std::optional<std::string>& photoAssetId, CardLayout layout,
                                MessageSource source) {
    QueueItem item = store->createQueueItem(tableNumber, message, photoAssetId, layout, source);
    refreshAndNotify();
    publishItemEvent("queue:item_created", item);
    publishFullState();
    return item;
}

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

QueueItem ShowState::updateItem(const std::string& id,
                                const std::optional<std::string>& tableNumber,
                                const std::optional<std::string>& message,
                                const PhotoUpdate& photoAssetId,
                                const std::optional<CardLayout>& layout) {
    QueueItem existing = waitingOrFailed(id, "edited");
    auto updated = store->updateQueueItem(id, tableNumber, message, photoAssetId, layout);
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
    store->markQueueItemStatus(id, QueueItemStatus::Deleted, std::nullopt);
    refreshAndNotify();
    publishIdEvent("queue:item_deleted", id);
    publishFullState();
    return existing;
}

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

void ShowState::queueItemWentLive(const QueueItem& item) {
    refreshAndNotify();
    publishItemEvent("queue:item_live", item);
    publishFullState();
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
        _snapshot.config = config;
        refreshed();
    }
    notify();
    eventBus.publish({"config:updated", config});
    publishFullState();
    return config;
}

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

void ShowState::refresh() {
    refreshAndNotify();
    publishFullState();
}

ShowEvent::FullState ShowState::fullState() const {
    std::lock_guard guard(lock);
    return {_snapshot.items, _snapshot.activeItemId};
}

void ShowState::publishFullState() const {
    eventBus.publish({"queue:full_state", fullState()});
}

} // namespace ambertide
