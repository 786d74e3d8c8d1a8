#pragma once
// Counts wrong PINs per client and locks a client out after too many in a row. Safe from any
// thread: every operation runs under `lock`, which guards the entries only; the clock is read
// under it and must not call back into the limiter.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace ambertide {

struct AttemptEntry {
    std::int64_t failures = 0; // consecutive wrong PINs
    double lockedUntil = 0;    // clock milliseconds; 0 when not locked

    bool operator==(const AttemptEntry&) const = default;
};

class AttemptLimiter {
public:
    // `now` gives the current time in milliseconds.
    AttemptLimiter(std::int64_t maxFailures, double lockoutMs, std::function<double()> now);

    // Whole seconds until the client may try again, rounded up; 0 when not locked.
    std::int64_t retryAfterSeconds(const std::string& client) const;
    // One more wrong PIN; an expired lockout starts a new series.
    void recordFailure(const std::string& client);
    // Forgets the client, after a correct PIN.
    void reset(const std::string& client);

    const std::int64_t maxFailures;
    const double lockoutMs;

private:
    const std::function<double()> now;
    mutable std::mutex lock;
    std::map<std::string, AttemptEntry> _entries;
};

} // namespace ambertide
