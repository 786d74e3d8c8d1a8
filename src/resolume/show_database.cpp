/*
 * Serves the show's database calls from the SQLite store, bringing in ShowState where an item
 * changes status. Lookups and the slot offset pass straight to the store. Going live is written to
 * the store first and then announced to the state, while a failure is handed to the state alone.
 */
#include "resolume/show_database.hpp"

#include "state/show_state.hpp"
#include "store/sqlite_store.hpp"

namespace ambertide {

StateShowDatabase::StateShowDatabase(std::shared_ptr<SQLiteStore> sqliteStore,
                                     std::shared_ptr<ShowState> showState)
    : store(std::move(sqliteStore)), state(std::move(showState)) {}

std::optional<QueueItem> StateShowDatabase::getQueueItem(const std::string& id) {
    return store->getQueueItem(id);
}

std::optional<QueueItem> StateShowDatabase::getLiveItem() {
    return store->getLiveItem();
}

std::vector<QueueItem> StateShowDatabase::listQueueItems(QueueOrdering ordering) {
    return store->listQueueItems(ordering);
}

std::optional<QueueItem> StateShowDatabase::markLive(const std::string& id, std::int64_t slotOffset,
                                                     std::int64_t wallClip, std::int64_t screenClip,
                                                     const std::string& expiresAt,
                                                     const SurfaceSet& surfaces) {
    auto live = store->markQueueItemLive(id, slotOffset, wallClip, screenClip, expiresAt, surfaces);
    // The state is told only after the store has returned the live item, and receives that very
    // record. An empty result skips the announcement and goes back to the caller, who must check
    // for it.
    if (live) {
        state->queueItemWentLive(*live);
    }
    return live;
}

void StateShowDatabase::markFailed(const std::string& id, const std::string& error) {
    state->mutateStatus(id, QueueItemStatus::Failed, error);
}

std::optional<std::int64_t> StateShowDatabase::getLastSlotOffset() {
    return store->getLastSlotOffset();
}

void StateShowDatabase::setLastSlotOffset(std::int64_t offset) {
    store->setLastSlotOffset(offset);
}

std::optional<std::string> StateShowDatabase::findItemIdByCardKey(const std::string& key) {
    return store->findItemIdByCardKey(key);
}

} // namespace ambertide
