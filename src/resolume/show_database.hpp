/*
 * Lets the show controller read and update the queue without depending on the store behind it. A
 * send looks its item up, makes sure nothing is live, and once the clips are triggered records
 * either markLive or markFailed, followed by the slot offset it used. Polling reads through the
 * same interface to compare the live item with what the surfaces show.
 */
#pragma once
// The queue persistence the show controller works through. StateShowDatabase forwards to the
// store and announces changes through the show state; both do their own locking, so every
// operation is safe from any thread and fails with the store's error.

#include "core/enums.hpp"
#include "core/records.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ambertide {

// Forward declarations are enough here, since the class below only holds shared pointers to both.
class SQLiteStore;
class ShowState;

class ShowDatabase {
public:
    virtual ~ShowDatabase() = default;

    virtual std::optional<QueueItem> getQueueItem(const std::string& id) = 0;
    virtual std::optional<QueueItem> getLiveItem() = 0;
    virtual std::vector<QueueItem> listQueueItems(QueueOrdering ordering) = 0;
    // The clip numbers are each surface's start slot plus slotOffset: start slots 11 and 21 with
    // offset 3 give 14 and 24. The controller treats an empty result as a failed send.
    virtual std::optional<QueueItem> markLive(const std::string& id, std::int64_t slotOffset,
                                              std::int64_t wallClip, std::int64_t screenClip,
                                              const std::string& expiresAt,
                                              const SurfaceSet& surfaces = SurfaceSet::both()) = 0;
    virtual void markFailed(const std::string& id, const std::string& error) = 0;
    virtual std::optional<std::int64_t> getLastSlotOffset() = 0;
    virtual void setLastSlotOffset(std::int64_t offset) = 0;
    // With an empty result the card is still reported on its surface, but without an item id, so
    // it cannot count as the live item.
    virtual std::optional<std::string> findItemIdByCardKey(const std::string& key) = 0;
};

class StateShowDatabase final : public ShowDatabase {
public:
    StateShowDatabase(std::shared_ptr<SQLiteStore> sqliteStore,
                      std::shared_ptr<ShowState> showState);

    std::optional<QueueItem> getQueueItem(const std::string& id) override;
    std::optional<QueueItem> getLiveItem() override;
    std::vector<QueueItem> listQueueItems(QueueOrdering ordering) override;
    // A default argument is taken from the static type of the call, so this one has to match the
    // base declaration.
    std::optional<QueueItem> markLive(const std::string& id, std::int64_t slotOffset,
                                      std::int64_t wallClip, std::int64_t screenClip,
                                      const std::string& expiresAt,
                                      const SurfaceSet& surfaces = SurfaceSet::both()) override;
    void markFailed(const std::string& id, const std::string& error) override;
    std::optional<std::int64_t> getLastSlotOffset() override;
    void setLastSlotOffset(std::int64_t offset) override;
    std::optional<std::string> findItemIdByCardKey(const std::string& key) override;

private:
    std::shared_ptr<SQLiteStore> store;
    std::shared_ptr<ShowState> state;
};

} // namespace ambertide
