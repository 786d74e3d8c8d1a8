/*
 * Hands out slot offsets so that two loads or sends don't work in the same pair at once. An
 * allocation gathers the offsets in use, lets chooseOffset pick one and reserves it, all under one
 * lock. The reservation ends either as a staged entry through recordStaged or through
 * releaseOffset. The helpers ending in Locked expect the caller to hold the mutex, which is not
 * recursive.
 */
#include "resolume/slot_rotation.hpp"

#include <algorithm>

namespace ambertide {

// With count 4 and last 2 the order tried is 3, 0, 1, 2. If 3 is reserved and 0 is staged for
// another item, the result is 1.
std::optional<std::int64_t> chooseOffset(std::optional<std::int64_t> last, std::int64_t count,
                                         const SlotsInUse& inUse, bool displacing) {
    auto free = [&](std::int64_t offset, bool takingStaged) {
        return !inUse.reserved.contains(offset) && (takingStaged || !inUse.staged.contains(offset));
    };
    // The slot count may have shrunk since the item was staged: an own offset of 5 is dropped when
    // count is now 4.
    if (inUse.own && *inUse.own < count && free(*inUse.own, false)) {
        return inUse.own;
    }
    std::int64_t first = 0;
    if (last && count >= 2 && *last >= 0) {
        first = *last < count - 1 ? *last + 1 : 0;
    }
    // The first pass spares other items' staged pairs, and the second takes them only if
    // displacing is set. Otherwise it repeats the first and finds nothing new.
    for (bool takingStaged : {false, displacing}) {
        std::int64_t candidate = first;
        // A count of 0 or less still tries offset 0 once.
        for (std::int64_t tried = 0; tried < std::max<std::int64_t>(count, 1); ++tried) {
            if (free(candidate, takingStaged)) {
                return candidate;
            }
            candidate = (candidate + 1 >= count || count < 2) ? 0 : candidate + 1;
        }
    }
    return std::nullopt;
}

SlotRotation::SlotRotation(std::shared_ptr<ShowDatabase> database) : db(std::move(database)) {}

std::optional<SlotRotation::Staged> SlotRotation::stagedFor(const std::string& itemId) const {
    std::lock_guard guard(lock);
    if (auto found = _staged.find(itemId); found != _staged.end()) {
        return found->second;
    }
    return std::nullopt;
}

void SlotRotation::forgetStaged(const std::string& itemId) {
    std::lock_guard guard(lock);
    _staged.erase(itemId);
}

void SlotRotation::forgetAll() {
    std::lock_guard guard(lock);
    _staged.clear();
}

SlotsInUse SlotRotation::inUseLocked(const std::optional<std::string>& itemId) const {
    SlotsInUse inUse;
    for (const auto& [id, staged] : _staged) {
        if (itemId && id == *itemId) {
            inUse.own = staged.offset;
        } else {
            inUse.staged.insert(staged.offset);
        }
    }
    for (const auto& [owner, offset] : _held) {
        inUse.reserved.insert(offset);
    }
    // Read under the lock: a send gives up its reservation only after its item is live.
    auto live = db->getLiveItem();
    if (live && live->activeSlot) {
        inUse.reserved.insert(*live->activeSlot);
    }
    return inUse;
}

SlotRotation::Allocation SlotRotation::holdLocked(std::int64_t offset) {
    // Owner numbers are not reused, so a late release can't free a reservation made afterwards for
    // the same offset.
    Allocation allocation{offset, ++_lastOwner};
    _held[allocation.owner] = offset;
    return allocation;
}

std::set<std::int64_t>
SlotRotation::reserveOffsets(const std::optional<std::string>& except) const {
    std::lock_guard guard(lock);
    SlotsInUse inUse = inUseLocked(except);
    std::set<std::int64_t> reserved = std::move(inUse.reserved);
    reserved.insert(inUse.staged.begin(), inUse.staged.end());
    return reserved;
}

std::optional<SlotRotation::Allocation>
SlotRotation::allocateOffset(const std::string& itemId, std::int64_t count, bool displacing) {
    std::lock_guard guard(lock);
    SlotsInUse inUse = inUseLocked(itemId);
    // Reading the last offset doesn't move it. Two allocations in a row differ because the first
    // is already in _held.
    auto chosen = chooseOffset(db->getLastSlotOffset(), count, inUse, displacing);
    if (!chosen) {
        return std::nullopt;
    }
    if (displacing) {
        // A displaced pair's cards are about to be replaced: it is no longer staged for them.
        std::erase_if(_staged, [&](const auto& entry) {
            return entry.first != itemId && entry.second.offset == *chosen;
        });
    }
    return holdLocked(*chosen);
}

std::optional<SlotRotation::Allocation> SlotRotation::holdStaged(const std::string& itemId,
                                                                 const Staged& staged) {
    std::lock_guard guard(lock);
    auto found = _staged.find(itemId);
    bool held = std::any_of(_held.begin(), _held.end(),
                            [&](const auto& entry) { return entry.second == staged.offset; });
    // The caller read `staged` earlier without keeping the lock. A new key or offset means the
    // cards it saw are no longer the ones recorded.
    if (found == _staged.end() || found->second != staged || held) {
        return std::nullopt;
    }
    return holdLocked(staged.offset);
}

void SlotRotation::recordStaged(const std::string& itemId, const std::string& key,
                                const Allocation& allocation) {
    std::lock_guard guard(lock);
    // Both changes happen under one lock; between them the pair would look free to another thread.
    _held.erase(allocation.owner);
    _staged[itemId] = Staged{allocation.offset, key};
}

void SlotRotation::releaseOffset(std::uint64_t owner) {
    std::lock_guard guard(lock);
    _held.erase(owner);
}

} // namespace ambertide
