// Autoplay: once nothing is live, the oldest queued message goes on air after the gap, through
// the same send as a person's. A person may hold it; a failed send holds it with the failure's
// text, so a fault on the wall never turns into a loop of retries.

#include "app/app_coordinator.hpp"
#include "core/concurrency.hpp"

#include <algorithm>

namespace ambertide {

namespace {

constexpr const char* AUTOPLAY_TIMER = "autoplay";

// Oldest first whatever the list's order; failed and flagged items wait for a person.
std::optional<QueueItem> nextToPlay(const std::vector<QueueItem>& items) {
    std::optional<QueueItem> next;
    for (const QueueItem& item : items) {
        if (item.status != QueueItemStatus::Queued || !item.flaggedWords.empty()) {
            continue;
        }
        if (!next || std::tie(item.createdAt, item.id) < std::tie(next->createdAt, next->id)) {
            next = item;
        }
    }
    return next;
}

} // namespace

AutoplayStatus AppCoordinator::autoplayStatus() const {
    const bool on = showState->config().autoplay;
    std::lock_guard guard(autoplay.lock);
    AutoplayStatus status{on, autoplay.held, autoplay.nextItemId, std::nullopt,
                          autoplay.stoppedBecause};
    if (autoplay.dueAt) {
        using namespace std::chrono;
        const auto left = duration_cast<milliseconds>(*autoplay.dueAt - steady_clock::now());
        status.nextInMs = std::max<std::int64_t>(0, left.count());
    }
    return status;
}

AutoplayStatus AppCoordinator::setAutoplay(std::optional<bool> on, std::optional<bool> hold) {
    if (hold) {
        std::lock_guard guard(autoplay.lock);
        autoplay.held = *hold;
        if (!*hold) {
            autoplay.stoppedBecause.reset();
        }
    }
    if (on) {
        updateSettings({{"autoplay", *on}}); // looks again through the full state
    } else {
        autoplayCheck();
    }
    publishAutoplay();
    return autoplayStatus();
}

void AppCoordinator::publishAutoplay() {
    showState->bus().publish({"autoplay:status", autoplayStatus()});
}

void AppCoordinator::autoplayCheck(const ShowEvent::FullState* published) {
    if (shuttingDown) {
        return;
    }
    // A full state just published lists the queue already: a long one is not copied again.
    std::optional<ShowSnapshot> taken;
    if (!published) {
        taken = showState->snapshot();
    }
    const AppConfig config = taken ? taken->config : showState->config();
    const std::optional<std::string>& activeItemId =
        taken ? taken->activeItemId : published->activeItemId;
    const std::optional<QueueItem> next = nextToPlay(taken ? taken->items : published->items);
    bool changed = false;
    {
        std::lock_guard guard(autoplay.lock);
        if (autoplay.sending) {
            return;
        }
        const bool due = config.autoplay && !autoplay.held && next && !activeItemId;
        if (!due) {
            changed = autoplay.dueAt.has_value();
            autoplay.dueAt.reset();
            autoplay.nextItemId.reset();
            autoplayTimer.cancel(AUTOPLAY_TIMER);
        } else if (!autoplay.dueAt) {
            const auto gap = std::chrono::milliseconds(config.autoplayGapMs);
            autoplay.dueAt = std::chrono::steady_clock::now() + gap;
            autoplay.nextItemId = next->id;
            autoplayTimer.start(AUTOPLAY_TIMER,
                                [weak = weak_from_this(), gap](std::uint64_t number) {
                                    if (gap.count() > 0 && !sleepFor(gap)) {
                                        return;
                                    }
                                    if (currentStopToken().stop_requested()) {
                                        return;
                                    }
                                    if (auto coordinator = weak.lock()) {
                                        coordinator->autoplayFire(number);
                                    }
                                });
            changed = true;
        } else if (autoplay.nextItemId != next->id) {
            autoplay.nextItemId = next->id;
            changed = true;
        }
    }
    if (changed) {
        publishAutoplay();
    }
}

void AppCoordinator::autoplayFire(std::uint64_t number) {
    // Held to the end: dropping the last handle of a task stops it mid-send.
    const TaskHandle self = autoplayTimer.finish(AUTOPLAY_TIMER, number);
    if (!self || shuttingDown) {
        return;
    }
    const ShowSnapshot snapshot = showState->snapshot();
    const std::optional<QueueItem> next = nextToPlay(snapshot.items);
    {
        std::lock_guard guard(autoplay.lock);
        autoplay.dueAt.reset();
        autoplay.nextItemId.reset();
        autoplay.sending = snapshot.config.autoplay && !autoplay.held && next &&
                           !snapshot.activeItemId && !testCardUp;
        if (!autoplay.sending) {
            return;
        }
    }
    std::optional<std::string> failure;
    try {
        sendMessage(next->id);
    } catch (...) {
        failure = describe(std::current_exception());
        log("Autoplay stopped: " + *failure);
    }
    {
        std::lock_guard guard(autoplay.lock);
        autoplay.sending = false;
        if (failure) {
            autoplay.held = true;
            autoplay.stoppedBecause = failure;
        }
    }
    publishAutoplay();
    autoplayCheck();
}

} // namespace ambertide
