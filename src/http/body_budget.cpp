/*
 * Keeps the accounts for request bodies in two separate pools, one for memory and one for files. A
 * claim names its pool, address, owner and size, and each change is booked on the pool's total, on
 * the address and, if there is one, on the owner. mayHold only answers. The caller then books with
 * hold and must later release the same claim, just as each startWaiting needs one stopWaiting.
 */
#include "http/body_budget.hpp"

namespace ambertide::detail {

BodyBudget::BodyBudget(std::uint64_t memoryBytes, std::uint64_t fileBytes) {
    memory.limit = memoryBytes;
    files.limit = fileBytes;
}

std::uint64_t BodyBudget::limit(bool inFile) const {
    return inFile ? files.limit : memory.limit;
}

BodyBudget::Pool& BodyBudget::poolOf(const BodyClaim& claim) {
    return claim.inFile ? files : memory;
}

const BodyBudget::Pool& BodyBudget::poolOf(const BodyClaim& claim) const {
    return claim.inFile ? files : memory;
}

bool BodyBudget::withinShare(const Rooms& rooms, const std::string& key, std::uint64_t limit,
                             std::uint64_t bytes) {
    const auto found = rooms.find(key);
    // A key that holds nothing may take one body whatever its share; mayHold has already checked
    // it against the pool.
    if (found == rooms.end() || found->second.held == 0) {
        return true;
    }
    // Waiting keys count too, and the extra one keeps room for a newcomer. With a limit of 100 and
    // two addresses listed, each may hold 33: one that holds 20 may add 13, not 14. A lone address
    // gets at most 50.
    return found->second.held + bytes <= limit / (rooms.size() + 1);
}

bool BodyBudget::mayHold(const BodyClaim& claim) const {
    const Pool& pool = poolOf(claim);
    if (pool.held + claim.bytes > pool.limit) {
        return false;
    }
    return withinShare(pool.byAddress, claim.address, pool.limit, claim.bytes) &&
           (claim.owner.empty() || withinShare(pool.byOwner, claim.owner, pool.limit, claim.bytes));
}

void BodyBudget::change(Rooms& rooms, const std::string& key, std::int64_t held, int waiting) {
    Room& room = rooms[key];
    // The sum is made in signed numbers because a release passes a negative amount.
    room.held = static_cast<std::uint64_t>(static_cast<std::int64_t>(room.held) + held);
    room.waiting = static_cast<std::size_t>(static_cast<int>(room.waiting) + waiting);
    // An entry left at zero would still count in rooms.size() and shrink everyone's share.
    if (room.held == 0 && room.waiting == 0) {
        rooms.erase(key);
    }
}

void BodyBudget::changeBoth(const BodyClaim& claim, std::int64_t held, int waiting) {
    Pool& pool = poolOf(claim);
    pool.held = static_cast<std::uint64_t>(static_cast<std::int64_t>(pool.held) + held);
    change(pool.byAddress, claim.address, held, waiting);
    if (!claim.owner.empty()) {
        change(pool.byOwner, claim.owner, held, waiting);
    }
}

void BodyBudget::hold(const BodyClaim& claim) {
    changeBoth(claim, static_cast<std::int64_t>(claim.bytes), 0);
}

void BodyBudget::release(const BodyClaim& claim) {
    changeBoth(claim, -static_cast<std::int64_t>(claim.bytes), 0);
}

void BodyBudget::startWaiting(const BodyClaim& claim) {
    // Holds no bytes, but lists the address and owner, which lowers the share of those already in
    // the pool.
    changeBoth(claim, 0, 1);
}

void BodyBudget::stopWaiting(const BodyClaim& claim) {
    changeBoth(claim, 0, -1);
}

} // namespace ambertide::detail
