// Putting the live message back on the surfaces when they lost it (an Arena restart, say).

#include "core/errors.hpp"
#include "resolume/show_controller.hpp"

namespace ambertide {

void ShowController::showLiveAgain(const std::string& itemId) {
    std::lock_guard holding(showLock); // like a send: nothing else talks to the surfaces
    try {
        showAgainLocked(itemId);
    } catch (...) {
        log("Showing " + itemId.substr(0, 8) +
            " again failed: " + describe(std::current_exception()));
        throw;
    }
}

void ShowController::showAgainLocked(const std::string& itemId) {
    auto item = options.db->getQueueItem(itemId);
    if (!item) {
        throw ShowError::notFound("Item not found");
    }
    if (item->status != QueueItemStatus::Live || !item->activeSlot) {
        throw ShowError::conflict("Only live items can be shown again");
    }
    requireConnected();
    AppConfig config = options.getConfig();
    CardPaths cards = options.ensureCards(*item);
    // The live item's pair is reserved for it: no staging job loads into it meanwhile.
    std::int64_t offset = *item->activeSlot;
    if (!pairHolds(config, cards, offset, false)) {
        stageInto(config, cards, offset);
    }
    const SurfaceSet surfaces = item->carriedSurfaces();
    std::vector<Target> targets = cardTargets(config, offset, surfaces);
    trigger(targets);
    auto confirmation = confirmConnected(targets, 4000);
    followUpPoll();
    if (auto names = unconfirmedSurfaces(surfaces, confirmation); !names.empty()) {
        throw ShowError::upstream("Resolume didn't confirm the " + names + " card.");
    }
    log("Showed " + itemId.substr(0, 8) + " again in slot offset " + std::to_string(offset));
}

} // namespace ambertide
