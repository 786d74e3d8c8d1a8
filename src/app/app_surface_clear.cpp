// Clearing one surface: the live item leaves it and stays on the other, or ends when this was
// its only one.

#include "app/app_coordinator.hpp"
#include "core/errors.hpp"

namespace ambertide {

void AppCoordinator::clearSurface(SurfaceId surface) {
    std::lock_guard ending(endingLock);
    // The item live when the clear ran: a send that went live just before it is the one it left.
    const auto live = showController->clearSurfaces(SurfaceSet::only(surface));
    if (!live || !live->carriedSurfaces().has(surface)) {
        return;
    }
    const SurfaceSet left = live->carriedSurfaces().without(surface);
    if (!left.empty()) {
        // Its expiry and the live watch read the stored surfaces from now on.
        if (!showState->narrowLive(live->id, left)) {
            throw ShowError::notFound("Item not found");
        }
        return;
    }
    timers.cancel(live->id);
    _expiryFailures.erase(live->id);
    if (!showState->mutateStatus(live->id, QueueItemStatus::Canceled, std::nullopt)) {
        throw ShowError::notFound("Item not found");
    }
}

} // namespace ambertide
