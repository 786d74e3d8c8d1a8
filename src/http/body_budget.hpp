// What request bodies hold of the server: bytes in memory while they arrive, and bytes in files
// from their first byte until their request lets go of the file. Each of the two is shared
// fairly: a client address, and the token a request carries, hold at most the pool over one more
// than the number of addresses (tokens) holding or wanting room in it, or one body when they hold
// none, so that neither one address nor one token shuts the others out. Receive thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace ambertide::detail {

struct BodyClaim {
    std::string address;
    std::string owner; // a token; empty when the request carries none
    std::uint64_t bytes = 0;
    bool inFile = false;
};

class BodyBudget {
public:
    BodyBudget(std::uint64_t memoryBytes, std::uint64_t fileBytes);

    // The most one body may claim of its pool.
    std::uint64_t limit(bool inFile) const;
    bool mayHold(const BodyClaim& claim) const;
    void hold(const BodyClaim& claim);
    void release(const BodyClaim& claim);
    void startWaiting(const BodyClaim& claim);
    void stopWaiting(const BodyClaim& claim);

private:
    struct Room {
        std::uint64_t held = 0;
        std::size_t waiting = 0;
    };
    using Rooms = std::unordered_map<std::string, Room>;
    struct Pool {
        std::uint64_t limit = 0;
        std::uint64_t held = 0;
        Rooms byAddress;
        Rooms byOwner;
    };

    Pool& poolOf(const BodyClaim& claim);
    const Pool& poolOf(const BodyClaim& claim) const;
    static bool withinShare(const Rooms& rooms, const std::string& key, std::uint64_t limit,
                            std::uint64_t bytes);
    // Moves what `key` holds and how many of its bodies wait; a key that holds nothing and waits
    // for nothing leaves the count.
    static void change(Rooms& rooms, const std::string& key, std::int64_t held, int waiting);
    void changeBoth(const BodyClaim& claim, std::int64_t held, int waiting);

    Pool memory;
    Pool files;
};

} // namespace ambertide::detail
