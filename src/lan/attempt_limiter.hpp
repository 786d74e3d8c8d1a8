#pragma once
// Counts wrong PINs per client and locks a client out after too many in a row; counts them for
// the whole show as well, so that guesses spread over many addresses meet a pause too. Safe from
// any thread: every operation runs under `lock`, which guards the entries only; the clock is read
// under it and must not call back into the limiter.

#include <cstdint>
#include <deque>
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

// How many wrong PINs from all clients together a minute holds before everyone pauses; each
// pause that follows another within an hour of its end lasts twice as long, up to an hour.
struct ShowWideLimit {
    std::int64_t failuresPerMinute = 30;
    double firstPauseMs = 60000;
    double longestPauseMs = 3600000;
};

class AttemptLimiter {
public:
    // `now` gives the current time in milliseconds.
    AttemptLimiter(std::int64_t maxFailures, double lockoutMs, std::function<double()> now,
                   ShowWideLimit showWide = {});

    // Whole seconds until the client may try again, rounded up; 0 when not locked. A show-wide
    // pause holds every client.
    std::int64_t retryAfterSeconds(const std::string& client);
    // One more wrong PIN; an expired lockout starts a new series. Returns the wrong PINs the
    // client may still try before it is locked out (0 once it is).
    std::int64_t recordFailure(const std::string& client);
    // Forgets the client, after a correct PIN.
    void reset(const std::string& client);

    const std::int64_t maxFailures;
    const double lockoutMs;
    const ShowWideLimit showWide;

private:
    void recordShowWideFailure(double at);

    const std::function<double()> now;
    std::mutex lock;
    std::map<std::string, AttemptEntry> _entries;
    std::deque<double> _recentFailures; // show-wide, within the last minute
    double _pausedUntil = 0;
    double _lastPauseMs = 0;
};

} // namespace ambertide
