#pragma once
// The rotating pairs of clip slots: which waiting item's cards are pre-staged at which offset,
// which offsets are handed out for a load or a send right now, and the choice of the next one.
// One offset names the same pair of slots on both layers; offsets are handed out in rotation
// after the last slot offset, which only sends move.

#include "resolume/show_database.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace ambertide {

// What the choice of an offset for one item has to respect.
struct SlotsInUse {
    // Never given: pairs being loaded or sent right now, and the live item's pair.
    std::set<std::int64_t> reserved;
    // Pairs pre-staged for other items: given only to a displacing choice, and only when no
    // other pair is free.
    std::set<std::int64_t> staged;
    // The item's own pre-staged pair, which it keeps when it can.
    std::optional<std::int64_t> own;
};

// The item's own pair when it is still free, else the first free offset in rotation after
// `last` (from 0 when there is none); absent when nothing may be given.
std::optional<std::int64_t> chooseOffset(std::optional<std::int64_t> last, std::int64_t count,
                                         const SlotsInUse& inUse, bool displacing);

// Safe from any thread; every operation takes the one lock. Allocation reads the last slot
// offset and the live item from the database under that lock, so that the choice and its
// reservation are one step (lock order: this lock, then the store's; the database must never
// call back into the rotation).
class SlotRotation {
public:
    struct Staged {
        std::int64_t offset = 0;
        std::string key; // card key of the cards loaded at that offset
        bool operator==(const Staged&) const = default;
    };
    // An offset handed out; it stays reserved until released by its owner.
    struct Allocation {
        std::int64_t offset = 0;
        std::uint64_t owner = 0;
    };

    explicit SlotRotation(std::shared_ptr<ShowDatabase> database);
    SlotRotation(const SlotRotation&) = delete;
    SlotRotation& operator=(const SlotRotation&) = delete;

    std::optional<Staged> stagedFor(const std::string& itemId) const;
    void forgetStaged(const std::string& itemId);
    // The composition must be validated again: no pair is known to hold anything. Offsets
    // handed out stay reserved until their owners release them.
    void forgetAll();

    // Offsets no item but `except` may be given: other items' staged pairs, offsets handed out
    // and not yet released, and the live item's slot. Fails with the store's error.
    std::set<std::int64_t> reserveOffsets(const std::optional<std::string>& except) const;
    // The item's own pair when it is still free, else the next free offset in rotation; absent
    // when none is free. `displacing` may take another item's staged pair when no other is
    // free: that item is then no longer staged. Fails with the store's error.
    std::optional<Allocation> allocateOffset(const std::string& itemId, std::int64_t count,
                                             bool displacing = false);
    // Reserves the item's staged pair, if it still is exactly `staged` and nobody holds it.
    std::optional<Allocation> holdStaged(const std::string& itemId, const Staged& staged);
    // The item's cards with `key` are now at the allocation's offset; the reservation ends.
    void recordStaged(const std::string& itemId, const std::string& key,
                      const Allocation& allocation);
    // Releasing an allocation that has ended already does nothing.
    void releaseOffset(std::uint64_t owner);

private:
    SlotsInUse inUseLocked(const std::optional<std::string>& itemId) const;
    Allocation holdLocked(std::int64_t offset);

    std::shared_ptr<ShowDatabase> db;
    mutable std::mutex lock;
    std::map<std::string, Staged> _staged;
    std::map<std::uint64_t, std::int64_t> _held; // owner -> offset handed out
    std::uint64_t _lastOwner = 0;
};

// Releases an allocation when the scope ends, on every way out (recording it staged ends it
// earlier).
class HeldOffset {
public:
    HeldOffset(SlotRotation& slotRotation, SlotRotation::Allocation held)
        : rotation(slotRotation), owner(held.owner) {}
    ~HeldOffset() { rotation.releaseOffset(owner); }
    HeldOffset(const HeldOffset&) = delete;
    HeldOffset& operator=(const HeldOffset&) = delete;

private:
    SlotRotation& rotation;
    std::uint64_t owner;
};

} // namespace ambertide
