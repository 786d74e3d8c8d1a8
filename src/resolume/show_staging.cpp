// Pre-staging: loading an item's two cards into a free pair of rotating slots ahead of its send.

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "resolume/show_controller.hpp"

namespace ambertide {

void ShowController::scheduleStage(const std::string& itemId) {
    auto self = shared_from_this();
    std::string recordId = newUUID();
    // The record is stored before the job can finish, so the job always finds its own record.
    std::lock_guard guard(stagingJobsLock);
    // Read under the lock, so a stop either finds this stage or keeps it from starting.
    if (stopped) {
        // A show shutting down loads nothing more.
        return;
    }
    std::shared_ptr<Task<void>> previous;
    if (auto found = _stagingJobs.find(itemId); found != _stagingJobs.end()) {
        previous = found->second.task;
    }
    auto task = std::make_shared<Task<void>>(
        [self, previous, itemId, recordId] { self->stagingJob(previous, itemId, recordId); });
    _stagingJobs[itemId] = JobRecord{recordId, std::move(task)};
}

void ShowController::stagingJob(std::shared_ptr<Task<void>> previous, const std::string& itemId,
                                const std::string& recordId) {
    auto logFailure = [&](const std::exception_ptr& error) {
        rotation.forgetStaged(itemId);
        log("Pre-staging " + itemId.substr(0, 8) + " failed: " + describe(error));
    };
    struct Finish {
        ShowController& controller;
        const std::string& itemId;
        const std::string& recordId;
        ~Finish() { controller.finishStagingJob(itemId, recordId); }
    } finish{*this, itemId, recordId};

    if (previous) {
        previous->wait();
        previous.reset();
    }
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
    std::shared_ptr<Task<void>> job;
    {
        std::lock_guard guard(stagingJobsLock);
        if (auto found = _stagingJobs.find(itemId); found != _stagingJobs.end()) {
            job = found->second.task;
        }
    }
    if (job) {
        job->wait();
    }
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

void ShowController::restageAll() {
    std::vector<QueueItem> items;
    try {
        items = options.db->listQueueItems(options.getConfig().queueOrdering);
    } catch (...) {
        return;
    }
    for (const auto& item : items) {
        if (isWaiting(item.status)) {
            scheduleStage(item.id);
        }
    }
}

void ShowController::finishStagingJob(const std::string& itemId, const std::string& recordId) {
    std::shared_ptr<Task<void>> finished;
    {
        std::lock_guard guard(stagingJobsLock);
        auto found = _stagingJobs.find(itemId);
        if (found == _stagingJobs.end() || found->second.id != recordId) {
            return;
        }
        finished = std::move(found->second.task);
        _stagingJobs.erase(found);
    }
    // Dropped outside the lock: the last handle of a job, dropped on its own thread, detaches.
}

} // namespace ambertide
