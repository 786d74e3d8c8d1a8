#include "lan/attempt_limiter.hpp"

#include <cmath>

namespace ambertide {

AttemptLimiter::AttemptLimiter(std::int64_t failuresAllowed, double lockout,
                               std::function<double()> clock)
    : maxFailures(failuresAllowed), lockoutMs(lockout), now(std::move(clock)) {}

std::int64_t AttemptLimiter::retryAfterSeconds(const std::string& client) const {
    std::lock_guard hold(lock);
    const auto found = _entries.find(client);
    if (found == _entries.end()) {
        return 0;
    }
    const double remaining = found->second.lockedUntil - now();
    if (remaining <= 0) {
        return 0;
    }
    return static_cast<std::int64_t>(std::ceil(remaining / 1000.0));
}

void AttemptLimiter::recordFailure(const std::string& client) {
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
    if (entry.failures >= maxFailures) {
        entry.lockedUntil = at + lockoutMs;
    }
    _entries[client] = entry;
}

void AttemptLimiter::reset(const std::string& client) {
    std::lock_guard hold(lock);
    _entries.erase(client);
}

} // namespace ambertide
