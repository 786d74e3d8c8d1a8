// What the operator does to the message on the wall while it is there: more time, or another
// message in its place.

#include "app/app_coordinator.hpp"
#include "core/errors.hpp"
#include "core/ids.hpp"

#include <algorithm>
#include <chrono>

namespace ambertide {

QueueItem AppCoordinator::extendLive(const std::string& id, std::int64_t seconds) {
    if (seconds < 1 || seconds > MAX_EXTEND_SECONDS) {
        throw ShowError::badRequest(EXTEND_SECONDS_RULE);
    }
    // Under the ending lock, so that an expiry already under way cannot clear the new time.
    std::lock_guard ending(endingLock);
    const auto item = sqliteStore->getQueueItem(id);
    if (!item) {
        throw ShowError::notFound("Item not found");
    }
    if (item->status != QueueItemStatus::Live) {
        throw ShowError::conflict("Only live items can be extended");
    }
    const Timestamp now = std::chrono::system_clock::now();
    const auto clearsAt = item->expiresAt ? parseTimestamp(*item->expiresAt) : std::nullopt;
    // An overdue clear (Resolume was out) counts from now: the extension is time on the wall.
    const Timestamp from = clearsAt ? std::max(*clearsAt, now) : now;
    const auto extended =
        showState->extendLiveItem(id, formatTimestamp(from + std::chrono::seconds(seconds)));
    if (!extended) {
        throw ShowError::conflict("Only live items can be extended");
    }
    scheduleAutoExpire(*extended);
    return *extended;
}

std::pair<QueueItem, SendTimings> AppCoordinator::replaceLive(const std::string& id,
                                                              const SurfaceSet& surfaces) {
    const auto item = sqliteStore->getQueueItem(id);
    if (!item) {
        throw ShowError::notFound("Item not found");
    }
    // Refused before the clear, so a send that cannot happen leaves the wall as it is.
    if (!isWaiting(item->status)) {
        throw ShowError::conflict("Only queued or failed items can be sent");
    }
    clearLive();
    return sendMessage(id, surfaces);
}

} // namespace ambertide
