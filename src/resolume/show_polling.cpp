// The background poll: liveness, version, reloads, validation and what each surface shows.

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "render/card_files.hpp"
#include "resolume/show_controller.hpp"

#include <thread>
#include <utility>

namespace ambertide {

namespace {

std::string versionText(const ResolumeProduct& product) {
    return product.name + " " + std::to_string(product.major) + "." +
           std::to_string(product.minor) + "." + std::to_string(product.micro);
}

} // namespace

void ShowController::start() {
    stopped = false;
    if (pollTask) {
        pollTask->cancel();
        pollTask.reset();
    }
    std::weak_ptr<ShowController> weak = weak_from_this();
    auto intervalMs = options.pollIntervalMs;
    pollTask.emplace([weak, intervalMs] {
        for (;;) {
            if (currentStopToken().stop_requested()) {
                return;
            }
            {
                auto self = weak.lock();
                if (!self || self->stopped) {
                    return;
                }
                self->pollOnce();
                if (self->stopped) {
                    return;
                }
            }
            if (intervalMs < 1) {
                std::this_thread::yield();
            } else {
                sleepFor(std::chrono::milliseconds(intervalMs));
            }
        }
    });
}

void ShowController::requestStop() {
    stopped = true;
    if (pollTask) {
        pollTask->cancel();
    }
    std::shared_ptr<PollFlight> flight;
    {
        std::lock_guard guard(pollFlightLock);
        flight = std::move(_pollFlight);
    }
    if (flight) {
        flight->task.cancel();
    }
    pollTask.reset();
    // Waiting stages are dropped; running ones are cancelled and waited for.
    stagingPool.stop();
}

void ShowController::pollOnce() {
    joinPoll()->task.wait();
}

std::shared_ptr<ShowController::PollFlight> ShowController::joinPoll() {
    // A poll that has ended is let go once the lock is released.
    std::shared_ptr<PollFlight> ended;
    std::lock_guard guard(pollFlightLock);
    if (_pollFlight && !_pollFlight->task.finished()) {
        return _pollFlight;
    }
    std::weak_ptr<ShowController> weak = weak_from_this();
    ended = std::exchange(_pollFlight, std::make_shared<PollFlight>(spawn([weak] {
                              if (auto self = weak.lock()) {
                                  self->poll();
                              }
                          })));
    return _pollFlight;
}

void ShowController::invalidate() {
    {
        std::lock_guard guard(stateLock);
        _validated = false;
        _fingerprint.reset();
    }
    rotation.forgetAll();
}

void ShowController::poll() {
    AppConfig config;
    try {
        config = options.getConfig();
        std::string version = versionText(rest->getProduct(1500));
        {
            std::lock_guard guard(stateLock);
            _shortageLogged = false;
        }
        std::string fingerprint = readFingerprint(config);
        bool changed = false;
        {
            std::lock_guard guard(stateLock);
            changed = _validated && (!_fingerprint || *_fingerprint != fingerprint);
        }
        if (changed) {
            log("Composition changed or Resolume restarted; re-validating slot mapping");
            invalidate();
        }
        bool validated = false;
        {
            std::lock_guard guard(stateLock);
            validated = _validated;
        }
        auto connected = [&](ServerStatus& status) {
            status.resolume = ResolumeState::Connected;
            status.message.reset();
            status.version = version;
            status.lastOkAt = nowTimestamp();
        };
        if (validated) {
            refreshLiveView(config);
            publish(connected);
            return;
        }
        auto issues = validate(config);
        if (!issues.empty()) {
            std::string message;
            for (const auto& issue : issues) {
                message += (message.empty() ? "" : " ") + issue;
            }
            publish([&](ServerStatus& status) {
                status.resolume = ResolumeState::Invalid;
                status.message = message;
                status.version = version;
                status.lastOkAt = nowTimestamp();
            });
            refreshLiveView(config);
            return;
        }
        std::string fresh = readFingerprint(config);
        // A composition that gave way to another while it was being validated (Arena's default
        // one after a restart, say) leaves the new one unchecked: the next poll validates it.
        if (!sameComposition(fingerprint, fresh)) {
            log("Composition changed or Resolume restarted; re-validating slot mapping");
            return;
        }
        {
            std::lock_guard guard(stateLock);
            _fingerprint = fresh;
            _validated = true;
        }
        refreshLiveView(config);
        publish(connected);
        // Logged once the state is out: a client acting on this line finds the show connected.
        log("Connected to " + version + "; layers " + std::to_string(config.wallLayer) +
            " (wall) and " + std::to_string(config.screenLayer) + " (4K) validated");
        // After the connected state is out, so that the jobs it starts may stage.
        restageAll();
    } catch (...) {
        auto error = std::current_exception();
        if (stopped) {
            // Cancelled by the stop at shutdown: no outage to report.
            invalidate();
            return;
        }
        std::string message;
        bool unreachable = false;
        std::string prefix = "Resolume error: ";
        try {
            std::rethrow_exception(error);
        } catch (const FileHandleShortage&) {
            // This computer's shortage says nothing about Resolume: the desk keeps what it was
            // last told, and the next poll tries again.
            bool first = false;
            {
                std::lock_guard guard(stateLock);
                first = !std::exchange(_shortageLogged, true);
            }
            if (first) {
                log("Out of file handles: " + describe(error));
            }
            return;
        } catch (const ResolumeUnreachableError& failure) {
            unreachable = failure.kind() == ResolumeUnreachableError::Kind::Unreachable;
            prefix = unreachable ? "Unreachable: " : "Slow to answer: ";
            // Where the requests went, which is not the configured address in demo mode.
            auto target = rest->target();
            const std::string where = target.host + ":" + std::to_string(target.port);
            message = unreachable
                          ? "Resolume unreachable at " + where +
                                ". Is Arena running with Preferences > Webserver enabled?"
                          : "Resolume at " + where + " is slow to answer (timed out after " +
                                std::to_string(failure.timeoutMs()) + " ms).";
        } catch (...) {
            message = "Resolume error: " + describe(error);
        }
        bool outageChanges = false;
        {
            std::lock_guard guard(stateLock);
            outageChanges = _validated || _status.resolume != ResolumeState::Unreachable ||
                            _status.message != message;
        }
        if (outageChanges) {
            // Logged when an outage begins or changes its cause, not at every poll; an answer
            // with an error status is not an unreachable Resolume.
            log(prefix + describe(error));
        }
        {
            std::lock_guard guard(stateLock);
            _shortageLogged = false;
        }
        invalidate();
        publish([&](ServerStatus& status) {
            status.resolume = ResolumeState::Unreachable;
            status.message = message;
            status.surfaces[SurfaceId::Wall] = SurfaceLiveView::none();
            status.surfaces[SurfaceId::Screen] = SurfaceLiveView::none();
        });
    }
}

void ShowController::refreshLiveView(const AppConfig& config) {
    // Read before the surfaces, so that an item going live meanwhile is seen on them.
    std::optional<QueueItem> live;
    bool liveKnown = true;
    try {
        live = options.db->getLiveItem();
    } catch (...) {
        liveKnown = false;
    }
    std::map<SurfaceId, SurfaceLiveView> views;
    for (const auto& surface : surfacesFor(config)) {
        views[surface.id] = liveViewFor(rest->getActiveClip(resolumeNumber(surface.layer)));
    }
    publish([&](ServerStatus& status) { status.surfaces = views; });
    if (liveKnown) {
        watchLiveItem(live, views);
    }
}

SurfaceLiveView ShowController::liveViewFor(const std::optional<ClipInfo>& clip) {
    if (!clip || !clip->connected.starts_with("Connected")) {
        return SurfaceLiveView::none();
    }
    std::string name = lastPathComponent(clip->filePath);
    bool inCards = inDir(clip->filePath, options.getCardsDir());
    if (inCards && name == CLEAR_CARD_NAME) {
        return SurfaceLiveView::clear();
    }
    // Matched regardless of case, as card names typed or copied by hand may be.
    static const std::string CARD_NAME_ANY_CASE = "(?i)" + std::string(CARD_FILE_PATTERN);
    if (inCards && regexMatches(CARD_NAME_ANY_CASE, name)) {
        std::optional<std::string> itemId;
        try {
            itemId = options.db->findItemIdByCardKey(cardKeyOf(name));
        } catch (...) {
            // An unknown card only leaves the item unnamed.
        }
        return SurfaceLiveView::card(itemId, name);
    }
    std::string clipName = !clip->name.empty() ? clip->name : !name.empty() ? name : "Unnamed clip";
    return SurfaceLiveView::other(clipName, clip->id);
}

} // namespace ambertide
