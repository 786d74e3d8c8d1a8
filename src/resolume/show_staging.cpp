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
    auto dropStaged = [&] {
        std::lock_guard guard(stagedLock);
        _staged.erase(itemId);
    };
    auto logFailure = [&](const std::exception_ptr& error) {
        dropStaged();
        log("Pre-staging " + itemId.substr(0, 8) + " failed: " + describe(error));
        finishStagingJob(itemId, recordId);
    };

    if (previous) {
        previous->wait();
        previous.reset();
    }
    if (!validatedAndConnected()) {
        finishStagingJob(itemId, recordId);
        return;
    }
    std::optional<QueueItem> item;
    CardPaths cards;
    AppConfig config;
    try {
        item = options.db->getQueueItem(itemId);
        if (!item || !isWaiting(item->status)) {
            dropStaged();
            finishStagingJob(itemId, recordId);
            return;
        }
        config = options.getConfig();
        cards = options.ensureCards(*item);
    } catch (...) {
        logFailure(std::current_exception());
        return;
    }
    if (auto staged = stagedFor(itemId); staged && staged->key == cards.key) {
        // Already in place.
        finishStagingJob(itemId, recordId);
        return;
    }
    std::optional<Allocation> allocation;
    try {
        allocation = allocateOffset(itemId, rotatingSlotCount(config));
    } catch (...) {
        logFailure(std::current_exception());
        return;
    }
    if (!allocation) {
        finishStagingJob(itemId, recordId);
        return;
    }
    dropStaged();
    try {
        stageInto(config, cards, allocation->offset);
    } catch (...) {
        releaseOffset(allocation->owner);
        logFailure(std::current_exception());
        return;
    }
    try {
        auto again = options.db->getQueueItem(itemId);
        std::lock_guard guard(stagedLock);
        _reserved.erase(allocation->owner);
        if (!again || again->status != QueueItemStatus::Live) {
            _staged[itemId] = Staged{allocation->offset, cards.key};
        }
    } catch (...) {
        releaseOffset(allocation->owner);
        dropStaged();
        log("Pre-staging " + itemId.substr(0, 8) +
            " failed: " + describe(std::current_exception()));
    }
    finishStagingJob(itemId, recordId);
}

std::optional<ShowController::Staged> ShowController::stagedFor(const std::string& itemId) const {
    std::lock_guard guard(stagedLock);
    if (auto found = _staged.find(itemId); found != _staged.end()) {
        return found->second;
    }
    return std::nullopt;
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
    std::lock_guard guard(stagedLock);
    _staged.erase(itemId);
}

std::set<std::int64_t> ShowController::reserveOffsets(const std::optional<std::string>& except,
                                                      bool withStaged) {
    std::set<std::int64_t> reserved;
    {
        std::lock_guard guard(stagedLock);
        for (const auto& [id, staged] : _staged) {
            if (withStaged && (!except || id != *except)) {
                reserved.insert(staged.offset);
            }
        }
        for (const auto& [owner, offset] : _reserved) {
            reserved.insert(offset);
        }
    }
    auto live = options.db->getLiveItem();
    if (live && live->activeSlot) {
        reserved.insert(*live->activeSlot);
    }
    return reserved;
}

std::optional<ShowController::Allocation>
ShowController::allocateOffset(const std::string& itemId, std::int64_t count, bool displacing) {
    Allocation allocation{0, newUUID()};
    // The choice is made outside stagedLock (the store is asked); it is taken only if no one
    // reserved the same offset meanwhile, else the choice is made again.
    for (;;) {
        std::optional<Staged> current = stagedFor(itemId);
        std::set<std::int64_t> reserved = reserveOffsets(itemId, !displacing);
        std::optional<std::int64_t> chosen;
        if (current && current->offset < count && !reserved.contains(current->offset)) {
            chosen = current->offset;
        } else {
            auto last = options.db->getLastSlotOffset();
            std::int64_t candidate = 0;
            if (last && count >= 2 && *last >= 0) {
                candidate = *last < count - 1 ? *last + 1 : 0;
            }
            for (std::int64_t tried = 0; tried < std::max<std::int64_t>(count, 1); ++tried) {
                if (!reserved.contains(candidate)) {
                    chosen = candidate;
                    break;
                }
                candidate = (candidate + 1 >= count || count < 2) ? 0 : candidate + 1;
            }
        }
        if (!chosen) {
            return std::nullopt;
        }
        std::lock_guard guard(stagedLock);
        bool taken = false;
        for (const auto& [owner, offset] : _reserved) {
            taken = taken || offset == *chosen;
        }
        for (const auto& [id, staged] : _staged) {
            taken = taken || (!displacing && id != itemId && staged.offset == *chosen);
        }
        if (!taken) {
            if (displacing) {
                // The pair's cards are about to be replaced: it is no longer staged for them.
                std::erase_if(_staged, [&](const auto& entry) {
                    return entry.first != itemId && entry.second.offset == *chosen;
                });
            }
            _reserved[allocation.owner] = *chosen;
            allocation.offset = *chosen;
            return allocation;
        }
    }
}

void ShowController::reserveFor(const std::string& owner, std::int64_t offset) {
    std::lock_guard guard(stagedLock);
    _reserved[owner] = offset;
}

void ShowController::releaseOffset(const std::string& owner) {
    std::lock_guard guard(stagedLock);
    _reserved.erase(owner);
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
            rest->openFile(layer, clip, path);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            for (;;) {
                auto info = rest->getClip(layer, clip, 1500);
                if (info && samePath(info->filePath, path)) {
                    return;
                }
                if (std::chrono::steady_clock::now() > deadline) {
                    throw ShowError::upstream(std::string("Resolume didn't load the ") +
                                              (wall ? "wall" : "screen") + " card into layer " +
                                              std::to_string(layer) + " clip " +
                                              std::to_string(clip) + ".");
                }
                // A cancelled wait ends the next request at once, as unreachable.
                sleepFor(std::chrono::milliseconds(15));
            }
        });
    }
    runParallel(std::move(children));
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
