/*
 * Keeps two counts of failures under one lock: a series per client that ends in a lockout, and a
 * sliding one-minute window over all clients that ends in a pause for everyone. A failure feeds
 * both counts, and a query reports the longer of the two waits. Resetting a client clears its own
 * series but leaves the shared window and pause as they are.
 */
#include "lan/attempt_limiter.hpp"

#include <algorithm>
#include <cmath>

namespace ambertide {

namespace {

constexpr double MINUTE_MS = 60000;

std::int64_t wholeSeconds(double remainingMs) {
    return remainingMs <= 0 ? 0 : static_cast<std::int64_t>(std::ceil(remainingMs / 1000.0));
}

} // namespace

AttemptLimiter::AttemptLimiter(std::int64_t failuresAllowed, double lockout,
                               std::function<double()> clock, ShowWideLimit limit)
    : maxFailures(failuresAllowed), lockoutMs(lockout), showWide(limit), now(std::move(clock)) {}

std::int64_t AttemptLimiter::retryAfterSeconds(const std::string& client) {
    std::lock_guard hold(lock);
    const double at = now();
    // A pause never ends later than its length from now, also when the clock was set back.
    _pausedUntil = std::min(_pausedUntil, at + _lastPauseMs);
    double until = _pausedUntil;
    if (const auto found = _entries.find(client); found != _entries.end()) {
        // Same cap as for the pause: a clock set back cannot stretch a lockout beyond its full
        // length.
        found->second.lockedUntil = std::min(found->second.lockedUntil, at + lockoutMs);
        until = std::max(until, found->second.lockedUntil);
    }
    return wholeSeconds(until - at);
}

std::int64_t AttemptLimiter::recordFailure(const std::string& client) {
    std::lock_guard hold(lock);
    AttemptEntry entry;
    if (const auto found = _entries.find(client); found != _entries.end()) {
        entry = found->second;
    }
    const double at = now();
    if (entry.lockedUntil > 0 && at >= entry.lockedUntil) {
        entry = {};
    }
    entry.failures += 1;
    // Also true for failures during a lockout, each of which restarts its full length.
    if (entry.failures >= maxFailures) {
        entry.lockedUntil = at + lockoutMs;
    }
    _entries[client] = entry;
    recordShowWideFailure(at);
    return std::max<std::int64_t>(0, maxFailures - entry.failures);
}

// The caller already holds the lock, which is not recursive, so it must not be taken here.
void AttemptLimiter::recordShowWideFailure(double at) {
    while (!_recentFailures.empty() && at - _recentFailures.front() >= MINUTE_MS) {
        _recentFailures.pop_front();
    }
    _recentFailures.push_back(at);
    if (static_cast<std::int64_t>(_recentFailures.size()) < showWide.failuresPerMinute) {
        return;
    }
    // Guessing that goes on soon after a pause is met by a longer one; a quiet hour starts over.
    const bool soonAfterLast = _pausedUntil > 0 && at - _pausedUntil < 3600000;
    // With the default limits, pauses in close succession last 1, 2, 4 minutes and so on, up to
    // 60.
    const double pause =
        soonAfterLast ? std::min(_lastPauseMs * 2, showWide.longestPauseMs) : showWide.firstPauseMs;
    _lastPauseMs = pause;
    _pausedUntil = at + pause;
    _recentFailures.clear();
}

void AttemptLimiter::reset(const std::string& client) {
    std::lock_guard hold(lock);
    _entries.erase(client);
}

} // namespace ambertide
