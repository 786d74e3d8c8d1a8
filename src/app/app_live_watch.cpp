// Keeping the queue and the surfaces in agreement when the live card went missing from both
// (an Arena restart, say): the item is shown again for the rest of its time, or ends.

#include "app/app_coordinator.hpp"
#include "core/errors.hpp"

namespace ambertide {

void AppCoordinator::recoverLostLive(const std::string& id) {
    std::string reason = "its time is up";
    try {
        const auto item = sqliteStore->getQueueItem(id);
        if (!item || item->status != QueueItemStatus::Live) {
            return;
        }
        if (!item->expiresAt || delayUntil(*item->expiresAt) > 0) {
            showController->showLiveAgain(id);
            return;
        }
    } catch (...) {
        reason = describe(std::current_exception());
    }
    endLostLive(id, reason);
}

void AppCoordinator::endLostLive(const std::string& id, const std::string& reason) {
    std::lock_guard ending(endingLock);
    try {
        const auto item = sqliteStore->getQueueItem(id);
        if (!item || item->status != QueueItemStatus::Live) {
            return;
        }
        try {
            // A show-again cut short may have put the card on one surface.
            showController->clearSurfaces(item->carriedSurfaces());
        } catch (const std::exception&) {
            // The card is on neither surface as far as the poll saw; the item ends all the same.
        }
        timers.cancel(id);
        _expiryFailures.erase(id);
        log("Ended " + id.substr(0, 8) + " as expired, its card was on neither surface: " + reason);
        showState->mutateStatus(id, QueueItemStatus::Expired, std::nullopt);
    } catch (...) {
        log("Ending " + id.substr(0, 8) +
            " after its card was lost failed: " + describe(std::current_exception()));
    }
}

} // namespace ambertide
