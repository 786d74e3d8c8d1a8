// Pre-staging: loading an item's two cards into a free pair of rotating slots ahead of its send.

#include "core/errors.hpp"
#include "resolume/show_controller.hpp"

namespace ambertide {

void ShowController::scheduleStage(const std::string& itemId) {
    // A show shutting down loads nothing more: the pool refuses work once stopped.
    stagingPool.submit(itemId, [weak = weak_from_this(), itemId] {
        if (auto self = weak.lock()) {
            self->stagingJob(itemId);
        }
    });
}

void ShowController::stagingJob(const std::string& itemId) {
    auto logFailure = [&](const std::exception_ptr& error) {
        rotation.forgetStaged(itemId);
        log("Pre-staging " + itemId.substr(0, 8) + " failed: " + describe(error));
    };
    if (!validatedAndConnected()) {
        return;
    }
    CardPaths cards;
    AppConfig config;
    std::optional<SlotRotation::Allocation> allocation;
    try {
        auto item = options.db->getQueueItem(itemId);
        if (!item || !isWaiting(item->status)) {
            rotation.forgetStaged(itemId);
            return;
        }
        config = options.getConfig();
        cards = options.ensureCards(*item);
        if (auto staged = rotation.stagedFor(itemId); staged && staged->key == cards.key) {
            // Already in place.
            return;
        }
        allocation = rotation.allocateOffset(itemId, rotatingSlotCount(config));
    } catch (...) {
        logFailure(std::current_exception());
        return;
    }
    if (!allocation) {
        return;
    }
    HeldOffset held(rotation, *allocation);
    rotation.forgetStaged(itemId);
    try {
        stageInto(config, cards, allocation->offset);
        auto again = options.db->getQueueItem(itemId);
        // An item that went live meanwhile is not recorded; one that no longer exists is.
        if (!again || again->status != QueueItemStatus::Live) {
            rotation.recordStaged(itemId, cards.key, *allocation);
        }
    } catch (...) {
        logFailure(std::current_exception());
    }
}

std::optional<SlotRotation::Staged> ShowController::stagedFor(const std::string& itemId) const {
    return rotation.stagedFor(itemId);
}

void ShowController::waitForStaging(const std::string& itemId) {
    stagingPool.wait(itemId);
}

void ShowController::forgetStaged(const std::string& itemId) {
    rotation.forgetStaged(itemId);
}

void ShowController::stageInto(const AppConfig& config, const CardPaths& cards,
                               std::int64_t offset) {
    std::vector<std::function<void()>> children;
    for (const auto& surface : surfacesFor(config)) {
        bool wall = surface.id == SurfaceId::Wall;
        int layer = resolumeNumber(surface.layer);
        int clip = resolumeNumber(surface.startSlot + offset);
        std::string path = wall ? cards.wall : cards.screen;
        children.emplace_back([this, wall, layer, clip, path] {
            if (!loadAndWait(layer, clip, path)) {
                throw ShowError::upstream(std::string("Resolume didn't load the ") +
                                          (wall ? "wall" : "screen") + " card into layer " +
                                          std::to_string(layer) + " clip " + std::to_string(clip) +
                                          ".");
            }
        });
    }
    runParallel(std::move(children));
}

bool ShowController::loadAndWait(int layer, int clip, const std::string& path) {
    rest->openFile(layer, clip, path);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        auto info = rest->getClip(layer, clip, 1500);
        if (info && samePath(info->filePath, path)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // A cancelled wait ends the next request at once, as unreachable.
        sleepFor(std::chrono::milliseconds(15));
    }
}

std::size_t ShowController::stagingPairs() const {
    return static_cast<std::size_t>(
        std::max<std::int64_t>(rotatingSlotCount(options.getConfig()), 0));
}

void ShowController::restageAll() {
    std::vector<QueueItem> items;
    std::size_t pairs = 0;
    try {
        pairs = stagingPairs();
        items = options.db->listQueueItems(options.getConfig().queueOrdering);
    } catch (...) {
        return;
    }
    // Only as many as the rotating pairs can hold, the next ones in send order: the others are
    // staged as the queue moves up, or at their send.
    for (const auto& item : items) {
        if (pairs == 0) {
            return;
        }
        if (isWaiting(item.status)) {
            scheduleStage(item.id);
            --pairs;
        }
    }
}

} // namespace ambertide
