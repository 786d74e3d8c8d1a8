// Sending a message onto the surfaces and blanking them again.

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "resolume/show_controller.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ambertide {

namespace {

double millisecondsBetween(ShowController::Clock::time_point from,
                           ShowController::Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

const char* surfaceName(SurfaceId id) {
    return id == SurfaceId::Wall ? "Wide Wall" : "4K";
}

std::string oneDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

std::optional<SlotRotation::Allocation> ShowController::intactStagedPair(const std::string& itemId,
                                                                         const AppConfig& config,
                                                                         const CardPaths& cards) {
    auto staged = rotation.stagedFor(itemId);
    if (!staged || staged->key != cards.key || !pairHolds(config, cards, staged->offset, true)) {
        return std::nullopt;
    }
    // Absent when the pair changed hands while its clips were read.
    return rotation.holdStaged(itemId, *staged);
}

bool ShowController::pairHolds(const AppConfig& config, const CardPaths& cards, std::int64_t offset,
                               bool idle) {
    bool holds = true;
    for (const auto& surface : surfacesFor(config)) {
        auto clip = rest->getClip(resolumeNumber(surface.layer),
                                  resolumeNumber(surface.startSlot + offset), 1500);
        const std::string& path = surface.id == SurfaceId::Wall ? cards.wall : cards.screen;
        holds = holds && clip && samePath(clip->filePath, path) &&
                !(idle && clip->connected.starts_with("Connected"));
    }
    return holds;
}

void ShowController::requireConnected() const {
    std::lock_guard guard(stateLock);
    if (!_validated || _status.resolume != ResolumeState::Connected) {
        throw ShowError::unavailable(_status.message.value_or("Resolume isn't connected yet"));
    }
}

std::string ShowController::unconfirmedSurfaces(const SurfaceSet& surfaces,
                                                const Confirmation& confirmation) {
    std::vector<std::string> names;
    const auto ids = surfaces.ids();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!confirmation.confirmed[i]) {
            names.emplace_back(surfaceName(ids[i]));
        }
    }
    return names.size() == 2 ? "Wide Wall and 4K" : names.empty() ? "" : names.front();
}

std::pair<QueueItem, SendTimings> ShowController::send(const std::string& itemId,
                                                       Clock::time_point received,
                                                       const SurfaceSet& surfaces) {
    std::lock_guard holding(showLock); // for the whole send or clear, on every way out
    try {
        return sendLocked(itemId, received, surfaces);
    } catch (...) {
        log("Send " + itemId.substr(0, 8) + " failed: " + describe(std::current_exception()));
        throw;
    }
}

std::pair<QueueItem, SendTimings> ShowController::sendLocked(const std::string& itemId,
                                                             Clock::time_point received,
                                                             const SurfaceSet& surfaces) {
    auto item = options.db->getQueueItem(itemId);
    if (!item) {
        throw ShowError::notFound("Item not found");
    }
    if (!isWaiting(item->status)) {
        throw ShowError::conflict("Only queued or failed items can be sent");
    }
    if (options.db->getLiveItem()) {
        throw ShowError::conflict("Another item is already live");
    }
    requireConnected();
    AppConfig config = options.getConfig();
    CardPaths cards = options.ensureCards(*item);

    waitForStaging(itemId);

    auto stageStart = Clock::now();
    auto pair = intactStagedPair(itemId, config, cards);
    bool reused = pair.has_value();
    if (!pair) {
        // With every free pair holding another waiting message's cards, the send takes one of
        // them; that message is loaded again when it is sent.
        pair = rotation.allocateOffset(itemId, rotatingSlotCount(config), true);
    }
    if (!pair) {
        throw ShowError::unavailable("No free slot to load into");
    }
    // The pair stays reserved until the send has ended; by then a live item holds it.
    HeldOffset held(rotation, *pair);
    std::int64_t offset = pair->offset;
    if (!reused) {
        try {
            stageInto(config, cards, offset);
        } catch (const ShowError& error) {
            // A load that never showed fails the item; the operator can send it again.
            if (error.kind() != ShowError::Kind::Upstream) {
                throw;
            }
            throw ShowError::upstream(std::string(error.what()) + " Tap Retry.");
        }
    }
    double stageMs = millisecondsBetween(stageStart, Clock::now());
    rotation.forgetStaged(itemId);

    std::vector<Target> targets = cardTargets(config, offset, surfaces);
    auto triggerStart = Clock::now();
    std::optional<Confirmation> bundled;
    try {
        if (config.triggerMode == TriggerMode::OscBundle) {
            bundled = triggerByBundle(config, targets);
        }
        if (!bundled) {
            trigger(targets);
        }
    } catch (...) {
        auto error = std::current_exception();
        rollback(config, surfaces);
        std::string message = "Send interrupted: " + describe(error) + ". Tap Retry.";
        options.db->markFailed(itemId, message);
        options.db->setLastSlotOffset(offset);
        throw ShowError::upstream(message);
    }
    auto confirmation = bundled ? std::move(*bundled) : confirmConnected(targets, 4000);
    auto confirmedAt = Clock::now();
    if (auto names = unconfirmedSurfaces(surfaces, confirmation); !names.empty()) {
        rollback(config, surfaces);
        std::string message = "Resolume didn't confirm the " + names + " card; " +
                              (surfaces.isBoth() ? "both surfaces were" : "it was") +
                              " cleared. Tap Retry.";
        options.db->markFailed(itemId, message);
        options.db->setLastSlotOffset(offset);
        throw ShowError::upstream(message);
    }
    auto skew = positionSkew(targets);
    auto expiresAt = formatTimestamp(
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double, std::milli>(config.autoClearAfterMs)));
    auto live = options.db->markLive(itemId, offset, config.wallStartSlot + offset,
                                     config.screenStartSlot + offset, expiresAt, surfaces);
    if (!live) {
        throw ShowError::internalError("Could not update queue state to live");
    }
    options.db->setLastSlotOffset(offset);

    SendTimings timings{stageMs, millisecondsBetween(triggerStart, confirmedAt),
                        millisecondsBetween(received, confirmedAt), skew, config.triggerMode};
    log("Sent " + itemId.substr(0, 8) + (surfaces.isBoth() ? "" : " to " + surfaces.text()) +
        " slot offset " + std::to_string(offset) + ": total " + oneDecimal(timings.totalMs) +
        " ms (stage " + oneDecimal(timings.stageMs) + " ms, trigger->confirmed " +
        oneDecimal(timings.triggerToConfirmMs) + " ms, position skew " +
        (skew ? oneDecimal(*skew) + " ms" : std::string("n/a")) + ", via " +
        std::string(bundled                                  ? "osc-bundle"
                    : config.triggerMode == TriggerMode::Osc ? "osc"
                                                             : "rest") +
        ")");
    followUpPoll();
    return {*live, timings};
}

void ShowController::trigger(const std::vector<Target>& targets) {
    // Every connect runs to its end, and a failure is reported for the first target in order,
    // so the same fault always reads the same (a failing expiry logs once per cause).
    std::vector<std::exception_ptr> failures(targets.size());
    std::vector<std::function<void()>> children;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        children.emplace_back([this, target = targets[i], &failure = failures[i]] {
            try {
                rest->connectClip(resolumeNumber(target.layer), resolumeNumber(target.clip));
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    runParallel(std::move(children));
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

ShowController::Confirmation ShowController::confirmConnected(const std::vector<Target>& targets,
                                                              std::int64_t timeoutMs) {
    Confirmation result{std::vector<bool>(targets.size(), false),
                        std::vector<std::optional<ClipInfo>>(targets.size())};
    auto start = std::chrono::steady_clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    while (elapsedMs() < static_cast<double>(timeoutMs)) {
        // One answer per target, each written by its own child only.
        struct Answer {
            std::optional<ClipInfo> clip;
            bool playing = false;
        };
        std::vector<Answer> answers(targets.size());
        std::vector<std::function<void()>> children;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (result.confirmed[i]) {
                continue;
            }
            children.emplace_back([this, &answer = answers[i], &target = targets[i]] {
                int layer = resolumeNumber(target.layer);
                try {
                    answer.clip = rest->getClip(layer, resolumeNumber(target.clip), 1500);
                    // The outgoing clip of a fade still reads connected: a clip counts only
                    // once it is the one its layer plays.
                    auto active = answer.clip ? rest->getActiveClip(layer) : std::nullopt;
                    answer.playing = active && active->id == answer.clip->id;
                } catch (...) {
                    // The next pass asks again.
                }
            });
        }
        runParallel(std::move(children));
        bool all = true;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (auto& clip = answers[i].clip) {
                result.confirmed[i] =
                    answers[i].playing && clip->connected.starts_with("Connected");
                result.infos[i] = std::move(clip);
            }
            all = all && result.confirmed[i];
        }
        if (all) {
            break;
        }
        sleepFor(std::chrono::milliseconds(10));
    }
    return result;
}

std::optional<double> ShowController::positionSkew(const std::vector<Target>& targets) {
    // Both clips are read at once, and each position is taken back to the instant its clip
    // started playing (the middle of its request less the position), so the time between the
    // two answers does not count as skew; a busy machine can hold one answer back for tens of
    // milliseconds.
    struct Reading {
        std::optional<double> startMs;
    };
    std::vector<Reading> readings(targets.size());
    std::vector<std::function<void()>> children;
    const auto origin = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        children.emplace_back([this, &origin, &reading = readings[i], &target = targets[i]] {
            const auto msSinceOrigin = [&origin] {
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                 origin)
                    .count();
            };
            double asked = msSinceOrigin();
            std::optional<ClipInfo> clip;
            try {
                clip =
                    rest->getClip(resolumeNumber(target.layer), resolumeNumber(target.clip), 1500);
            } catch (...) {
            }
            if (clip && clip->position) {
                reading.startMs = (asked + msSinceOrigin()) / 2 - *clip->position;
            }
        });
    }
    runParallel(std::move(children));
    // One surface has nothing to be out of step with.
    if (readings.size() < 2 || std::any_of(readings.begin(), readings.end(),
                                           [](const Reading& r) { return !r.startMs; })) {
        return std::nullopt;
    }
    return std::fabs(*readings.front().startMs - *readings.back().startMs);
}

void ShowController::rollback(const AppConfig& config, const SurfaceSet& surfaces) {
    std::vector<std::function<void()>> children;
    for (const auto& surface : surfacesFor(config)) {
        if (!surfaces.has(surface.id)) {
            continue;
        }
        children.emplace_back([this, surface] {
            try {
                rest->connectClip(resolumeNumber(surface.layer), resolumeNumber(surface.clearClip));
            } catch (...) {
                // Best effort: the operator retries the send.
            }
        });
    }
    runParallel(std::move(children));
}

void ShowController::followUpPoll() {
    // Started, not waited for; it may join a poll already under way.
    if (!stopped) {
        joinPoll();
    }
}

std::optional<QueueItem> ShowController::clearSurfaces(const SurfaceSet& surfaces) {
    std::lock_guard holding(showLock); // for the whole send or clear, on every way out
    std::optional<QueueItem> live;
    try {
        live = options.db->getLiveItem();
    } catch (...) {
        // Only the log line goes without the item.
    }
    // The live item this clear takes off the air; one it leaves on another surface stays watched.
    std::optional<std::string> liveId;
    if (live && surfaces.contains(live->carriedSurfaces())) {
        liveId = live->id;
    }
    try {
        clearLocked(liveId, surfaces);
        return live;
    } catch (...) {
        auto error = std::current_exception();
        {
            // The item stays live: whether it is still shown is the poll's to find out.
            std::lock_guard guard(stateLock);
            _clearing.reset();
        }
        log("Clearing " + (live ? live->id.substr(0, 8) + " " : std::string()) +
            "failed: " + describe(error));
        throw;
    }
}

void ShowController::clearLocked(const std::optional<std::string>& liveId,
                                 const SurfaceSet& surfaces) {
    {
        std::lock_guard guard(stateLock);
        _clearing = liveId;
    }
    AppConfig config = options.getConfig();
    std::vector<Target> targets;
    for (const auto& surface : surfacesFor(config)) {
        if (surfaces.has(surface.id)) {
            targets.push_back({surface.layer, surface.clearClip});
        }
    }
    trigger(targets);
    auto confirmation = confirmConnected(targets, 2000);
    followUpPoll();
    for (bool confirmed : confirmation.confirmed) {
        if (!confirmed) {
            throw ShowError::upstream(
                surfaces.isBoth() ? std::string("Resolume didn't confirm the clear clip on both "
                                                "surfaces.")
                                  : "Resolume didn't confirm the clear clip on the " +
                                        unconfirmedSurfaces(surfaces, confirmation) + ".");
        }
    }
}

} // namespace ambertide
