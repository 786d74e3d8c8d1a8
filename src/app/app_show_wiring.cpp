// The coordinator's half that moves messages towards the surfaces and away again: the Resolume
// client and show controller, start-up, photos, rendering and pre-staging, sending, expiry,
// cancelling, clearing and settings.

#include "app/app_coordinator.hpp"
#include "app/orphan_uploads.hpp"
#include "core/config.hpp"
#include "core/errors.hpp"
#include "core/ids.hpp"
#include "render/card_files.hpp"
#include "render/card_renderer.hpp"
#include "render/photo_processor.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace ambertide {

namespace {

constexpr const char* RENDER_FAILED = "Couldn't render the cards: ";
constexpr const char* MAPPING_WHILE_LIVE =
    "Cancel the live message before changing Resolume layers, slots or fade.";

// Makes start run once per process, whichever coordinator or window asks.
struct StartOnce {
    std::mutex lock;
    bool started = false;
};
StartOnce startOnce;

} // namespace

// Gives the milliseconds left, rounded to the nearest whole one and never negative: 1500.6 ms left
// gives 1501, while 0.4 ms left or a time already past gives 0. A timestamp that cannot be parsed
// also gives 0, so such an item counts as due at once and does not stay live for ever.
std::int64_t delayUntil(const std::string& expiresAt) {
    auto when = parseTimestamp(expiresAt);
    if (!when) {
        return 0;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(*when - std::chrono::system_clock::now()).count();
    const auto rounded = static_cast<std::int64_t>(std::llround(ms));
    return rounded < 1 ? 0 : rounded;
}

// The target is chosen in order: the override if there is one, then the stored settings, then the
// local default. The override is copied because the lambda outlives the options reference.
void AppCoordinator::createRestClient(const Options& options) {
    // Asked before every request, so a settings change redirects the next one.
    auto override = options.resolumeTargetOverride;
    // Held weakly so that the client does not keep the store open. Once the store is gone the
    // lookup falls through to the default.
    std::weak_ptr<SQLiteStore> store = sqliteStore;
    restClient = std::make_shared<ResolumeRestClient>([override, store]() -> ResolumeTarget {
        if (override) {
            auto [host, port] = override();
            return {host, port};
        }
        try {
            if (auto open = store.lock()) {
                AppConfig config = open->getConfig();
                return {config.resolumeHost, static_cast<int>(config.resolumeRestPort)};
            }
        } catch (const std::exception&) {
            // Falls back to Arena on this machine.
        }
        return {"127.0.0.1", 8080};
    });
}

// Needs sqliteStore, showState and restClient to be set already, since their pointers are copied
// into the controller here.
void AppCoordinator::createShowController(const Options& options) {
    renderer = std::make_shared<CardRenderer>();
    // The coordinator owns the controller and the controller owns these callbacks, so a strong
    // pointer in any of them would form a cycle and neither would ever be destroyed.
    std::weak_ptr<AppCoordinator> weak = weak_from_this();
    ShowControllerOptions controllerOptions;
    controllerOptions.db = std::make_shared<StateShowDatabase>(sqliteStore, showState);
    controllerOptions.getCardsDir = [weak]() -> std::string {
        auto coordinator = weak.lock();
        return coordinator ? coordinator->showState->config().cardsDir : std::string();
    };
    controllerOptions.getConfig = [weak] {
        auto coordinator = weak.lock();
        return coordinator ? coordinator->showState->config() : AppConfig::defaults();
    };
    controllerOptions.ensureCards = [weak](const QueueItem& item) {
        auto coordinator = weak.lock();
        if (!coordinator) {
            // The callbacks above can answer with an empty directory or default settings, but
            // there are no card paths to make up, so this one throws.
            throw ShowError::internalError("coordinator gone");
        }
        return coordinator->ensureItemCards(*coordinator->sqliteStore,
                                            coordinator->showState->config(), item);
    };
    controllerOptions.onStatus = [weak](const ServerStatus& status) {
        if (auto coordinator = weak.lock()) {
            coordinator->showState->setStatus(status);
        }
    };
    // Called inside a poll, which the recovery waits for: it runs on a task of its own.
    controllerOptions.onLiveLost = [weak](const std::string& itemId) {
        if (auto coordinator = weak.lock()) {
            // The task captures the weak pointer again and not the locked one, so a recovery still
            // waiting to run does not keep the coordinator alive.
            coordinator->background.launch([weak, itemId] {
                if (auto running = weak.lock()) {
                    running->recoverLostLive(itemId);
                }
            });
        }
    };
    controllerOptions.pollIntervalMs = options.pollIntervalMs;
    controllerOptions.log = options.log;
    showController = std::make_shared<ShowController>(restClient, std::move(controllerOptions));
}

// Housekeeping only: a failure is logged and start-up carries on.
void AppCoordinator::removeOrphanPhotos() {
    try {
        const std::size_t removed = removeOrphanUploads(
            {directories.uploads, directories.processed, directories.thumbnails},
            sqliteStore->photoFileNames(), createdAt);
        if (removed > 0) {
            log("Removed " + std::to_string(removed) + " photo files that no photo refers to");
        }
    } catch (const std::exception& error) {
        log(std::string("Photo files not checked for leftovers: ") + error.what());
    }
}

// The monitoring flag governs only the controller's start; the LAN server, the re-rendering, the
// expiry timer and the autoplay check go ahead without it.
void AppCoordinator::start() {
    removeOrphanPhotos();
    if (monitoring) {
        showController->start();
    }
    startLan();
    rerenderWaitingItems();
    std::optional<QueueItem> live;
    try {
        live = sqliteStore->getLiveItem();
    } catch (const std::exception&) {
        // Without the live item there is nothing to re-arm.
    }
    if (live) {
        // An item left live by an earlier run needs a new timer. The delay comes from its stored
        // expiry: one that passed while the program was down gives 0 and the item is ended
        // straight away, and one with no expiry gets no timer.
        scheduleAutoExpire(*live);
    }
    autoplayCheck();
}

void AppCoordinator::startIfNeeded() {
    background.launch([weak = weak_from_this()] {
        {
            std::lock_guard guard(startOnce.lock);
            // The exchange returns the old value, so only the first caller sees false and goes on.
            // The flag is set before start runs and the lock is released first, so a later caller
            // returns at once and does not wait for the start to finish.
            if (std::exchange(startOnce.started, true)) {
                return;
            }
        }
        if (auto coordinator = weak.lock()) {
            coordinator->start();
        }
    });
}

PhotoAsset AppCoordinator::importPhoto(const std::string& originalName, const std::string& mimeType,
                                       std::string_view data) {
    // On a task of its own, reading the caller's bytes in place: the caller waits, so they stay
    // put, and a large photo is never held twice while it waits for an intake slot.
    ProcessedUpload upload;
    try {
        // The lambda borrows everything by reference, which holds only because get() blocks until
        // the task is done. get() also brings an exception from the task back to this thread, into
        // the handler below.
        upload = spawn([&] {
                     return PhotoProcessor::processSync(
                         directories.uploads, directories.processed, directories.thumbnails,
                         originalName, mimeType, data, static_cast<std::int64_t>(data.size()));
                 }).get();
    } catch (...) {
        rethrowNamingShortage();
    }
    // The record is written only after processing has succeeded, so it refers to files that were
    // already produced.
    PhotoAsset asset;
    asset.id = upload.id;
    asset.originalFilename = upload.originalFilename;
    asset.storageFilename = upload.storageFilename;
    asset.mimeType = upload.mimeType;
    asset.sizeBytes = upload.sizeBytes;
    asset.width = upload.width;
    asset.height = upload.height;
    asset.localOriginalPath = upload.localOriginalPath;
    asset.localDisplayPath = upload.localDisplayPath;
    asset.localThumbnailPath = upload.localThumbnailPath;
    asset.createdAt = nowTimestamp();
    try {
        return sqliteStore->createPhotoAsset(asset);
    } catch (...) {
        rethrowNamingShortage();
    }
}

// The item is deleted first: if that throws, its staged cards are left as they are.
QueueItem AppCoordinator::deleteMessage(const std::string& id) {
    QueueItem before = showState->deleteItem(id);
    showController->forgetStaged(id);
    return before;
}

// Gathers what decides how a card looks, and both the card key and the drawing are taken from it.
// A photo counts as missing when its record, its display path or either dimension is absent, and
// that throws PhotoMissingError; a message without a photo leaves input.photo unset.
CardRenderInput AppCoordinator::cardInput(SQLiteStore& store, const AppConfig& config,
                                          const std::string& message,
                                          const std::optional<std::string>& photoAssetId,
                                          CardLayout layout) {
    CardRenderInput input;
    if (photoAssetId) {
        auto asset = store.getPhotoAsset(*photoAssetId);
        if (!asset || !asset->localDisplayPath || !asset->width || !asset->height) {
            throw PhotoMissingError();
        }
        input.photo = CardPhoto{*asset->localDisplayPath, *asset->width, *asset->height};
    }
    input.message = message;
    input.layout = layout;
    input.wallWidth = config.wallWidth;
    input.wallHeight = config.wallHeight;
    input.style = CardStyle{config.textColor, config.textOutline};
    return input;
}

CardPaths AppCoordinator::ensureItemCards(SQLiteStore& store, const AppConfig& config,
                                          const QueueItem& item) {
    return ensureCards(store, config, item).first;
}

// The flag in the result tells whether the item's stored card data was written, which renderJob
// uses to decide on a refresh. Cards are reused only if the stored key equals the key of the
// present input and the files are still on disk, so deleted files lead to a new drawing even when
// nothing else changed.
std::pair<CardPaths, bool> AppCoordinator::ensureCards(SQLiteStore& store, const AppConfig& config,
                                                       const QueueItem& item) {
    const CardRenderInput input =
        cardInput(store, config, item.message, item.photoAssetId, item.layout);
    const std::string key = cardKey(input);

    auto stored = store.getCardPaths(item.id);
    if (stored && stored->key == key && cardFilesExist(cardFiles(config.cardsDir, key))) {
        // Cards found from before the figure was kept get it once, without drawing.
        auto current = store.getQueueItem(item.id);
        if (current && !current->wallLetterHeight) {
            store.setCardPaths(item.id, *stored, CardRenderer::wallLetterHeight(input));
            return {*stored, true};
        }
        return {*stored, false};
    }
    RenderedCards rendered = renderer->renderCards(config.cardsDir, input);
    CardPaths paths{rendered.key, rendered.files.files.at(SurfaceId::Wall),
                    rendered.files.files.at(SurfaceId::Screen)};
    // Stored only after the drawing succeeded, so a failed render leaves the earlier paths in
    // place.
    store.setCardPaths(item.id, paths, rendered.wallLetterHeight);
    return {paths, true};
}

// Works on a draft that need not be saved. It goes through the same cardInput as a real render, so
// the figure agrees with the one stored later, provided the settings stay the same. A missing
// photo throws here too.
std::int64_t AppCoordinator::wallLetterHeight(const MessageDraft& draft) const {
    const CardRenderInput input = cardInput(*sqliteStore, showState->config(), draft.message,
                                            draft.photoAssetId, draft.layout);
    return CardRenderer::wallLetterHeight(input);
}

// Jobs are filed under the item's id, which is what lets sendMessage wait for the cards of one
// item alone.
void AppCoordinator::renderAndStage(const std::string& id) {
    jobs.submit(id, [weak = weak_from_this(), id](std::int64_t number) {
        if (auto coordinator = weak.lock()) {
            coordinator->renderJob(id, number);
        }
    });
}

void AppCoordinator::renderJob(const std::string& id, std::int64_t number) {
    std::optional<QueueItem> item;
    try {
        item = sqliteStore->getQueueItem(id);
    } catch (const std::exception&) {
        // A store that cannot be read (closed at shutdown) ends the job.
    }
    // A held item is drawn for its previews; staging passes over it.
    if (item && (isWaiting(item->status) || item->status == QueueItemStatus::Held)) {
        try {
            // Only a change to the stored card data is announced, so a pass that finds the cards
            // in order sends out no refresh.
            if (ensureCards(*sqliteStore, showState->config(), *item).second) {
                showState->refreshItem(id);
            }
        } catch (...) {
            try {
                // The reason is kept with the item for the operator to see. A failed item still
                // counts as waiting, so it can be sent later, and sending asks for its cards
                // again.
                showState->mutateStatus(id, QueueItemStatus::Failed,
                                        RENDER_FAILED + describe(std::current_exception()));
            } catch (const std::exception&) {
                // The failure to record it is not reported anywhere else.
            }
        }
        // Only the next items in send order are loaded ahead; the rest wait for the queue to
        // move up.
        const auto next = showState->nextWaiting(showController->stagingPairs());
        // With two staging pairs, the third item in line is drawn here but not loaded. It gets its
        // turn from stageNext, after a send has moved the queue up.
        if (std::find(next.begin(), next.end(), id) != next.end()) {
            showController->scheduleStage(id);
        }
    }
    // Also reached when the item is gone or its render failed, so that a send waiting on this id
    // is let go.
    finishJob(id, number);
}

void AppCoordinator::stageNext() {
    for (const auto& next : showState->nextWaiting(showController->stagingPairs())) {
        showController->scheduleStage(next);
    }
}

// Covers waiting and held items; a live item keeps the cards it went out with. Items whose key and
// files still match are not drawn again, so running this at every start costs little.
void AppCoordinator::rerenderWaitingItems() {
    std::vector<QueueItem> items;
    try {
        items = sqliteStore->listQueueItems(showState->config().queueOrdering);
    } catch (const std::exception&) {
        return;
    }
    for (const auto& item : items) {
        if (isWaiting(item.status) || item.status == QueueItemStatus::Held) {
            renderAndStage(item.id);
        }
    }
}

std::pair<QueueItem, SendTimings> AppCoordinator::sendMessage(const std::string& id,
                                                              const SurfaceSet& surfaces) {
    // Taken before the wait below, so timings counted from it include the time spent waiting for
    // the cards.
    const auto receivedAt = ShowController::Clock::now();
    refuseHeld(id);
    // A send right after a save would otherwise run alongside the render job for the same item.
    jobs.wait(id);
    try {
        auto sent = showController->send(id, receivedAt, surfaces);
        // The timer uses the item as send returned it, with its expiry. Staging follows because
        // the sent item has left the waiting list and another has moved into the front places.
        scheduleAutoExpire(sent.first);
        stageNext();
        return sent;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const int status = statusCode(error);
        // Only these two statuses mark the item as failed. Others, such as a conflict or an
        // unknown id, refuse the request and leave the item's status alone. An item that already
        // carries the same error text is not written again.
        if (status == 500 || status == 502) {
            const std::string message = describe(error);
            try {
                auto item = sqliteStore->getQueueItem(id);
                if (item && isWaiting(item->status) && item->lastError != message) {
                    showState->mutateStatus(id, QueueItemStatus::Failed, message);
                }
            } catch (const std::exception&) {
                // The send's own failure is what the caller hears about.
            }
        }
        // The inner handler has ended by now, so this rethrows the failure of the send and not one
        // from recording it.
        throw;
    }
}

QueueItem AppCoordinator::cancelItem(const std::string& id) {
    // Held from the status check to the status change, so an expiry or an extension cannot come in
    // between and act on the same item.
    std::lock_guard ending(endingLock);
    auto item = sqliteStore->getQueueItem(id);
    if (!item) {
        throw ShowError::notFound("Item not found");
    }
    if (item->status != QueueItemStatus::Live) {
        throw ShowError::conflict("Only live items can be canceled");
    }
    // If this throws, nothing below has run: the item is still live and its timer still armed.
    showController->clearSurfaces(item->carriedSurfaces());
    timers.cancel(id);
    _expiryFailures.erase(id);
    auto canceled = showState->mutateStatus(id, QueueItemStatus::Canceled, std::nullopt);
    if (!canceled) {
        throw ShowError::notFound("Item not found");
    }
    return *canceled;
}

// Having nothing live is not an error here, unlike in cancelItem, so replaceLive can call this on
// an empty wall. The lock is released on return, before replaceLive sends the next message.
void AppCoordinator::clearLive() {
    std::lock_guard ending(endingLock);
    auto live = sqliteStore->getLiveItem();
    if (!live) {
        return;
    }
    // Cancelled only once the clear took: until then the expiry is the item's way off the air.
    showController->clearSurfaces(live->carriedSurfaces());
    timers.cancel(live->id);
    // Forgotten so that a later expiry failure of the same item is logged afresh.
    _expiryFailures.erase(live->id);
    if (!showState->mutateStatus(live->id, QueueItemStatus::Canceled, std::nullopt)) {
        throw ShowError::notFound("Item not found");
    }
}

void AppCoordinator::scheduleAutoExpire(const QueueItem& item,
                                        std::optional<std::int64_t> delayOverrideMs) {
    if (!item.expiresAt) {
        return;
    }
    // A retry has to bring its own delay: the expiry is already past by then, so delayUntil would
    // give 0 and the retries would follow each other without a pause.
    const std::int64_t delayMs = delayOverrideMs ? *delayOverrideMs : delayUntil(*item.expiresAt);
    timers.start(item.id, [weak = weak_from_this(), item, delayMs](std::uint64_t number) {
        // A delay of 0 skips the sleep. A false result means the sleep was cut short, and the item
        // must then not be ended by this timer.
        if (delayMs >= 1 && !sleepFor(std::chrono::milliseconds(delayMs))) {
            return;
        }
        // Still needed after the sleep: with a delay of 0 there was none, and a stop can also
        // arrive just after it ended.
        if (currentStopToken().stop_requested()) {
            return;
        }
        if (auto coordinator = weak.lock()) {
            coordinator->expire(item, number);
        }
    });
}

// Ends a live item when its timer runs out. The number tells timers.finish which timer is
// reporting; an empty handle means this one no longer counts, and nothing is cleared.
void AppCoordinator::expire(const QueueItem& item, std::uint64_t number) {
    // Held to the end: dropping the last handle of a task stops it, and the clear below must
    // not be cut short.
    const TaskHandle self = timers.finish(item.id, number);
    std::lock_guard ending(endingLock);
    std::optional<QueueItem> current;
    try {
        // Read only once the lock is held, because waiting for it can take as long as an
        // extension. If the operator adds 30 seconds just as the timer fires, extendLive arms a
        // new timer under the lock, and this call then finds it pending and leaves.
        current = sqliteStore->getQueueItem(item.id);
    } catch (const std::exception&) {
        return;
    }
    // A newer timer (an extension's) ends the item instead.
    if (!self || timers.pending(item.id) || !current || current->status != QueueItemStatus::Live) {
        return;
    }
    try {
        // Uses the surfaces of the item just read, since the captured copy dates from when the
        // timer was set. The status changes only after the clear, so an item whose card may still
        // be showing stays live.
        showController->clearSurfaces(current->carriedSurfaces());
        showState->mutateStatus(item.id, QueueItemStatus::Expired, std::nullopt);
        _expiryFailures.erase(item.id);
    } catch (...) {
        // Tried again while the item stays live.
        expiryFailed(item.id, describe(std::current_exception()));
        // The retry goes through every check above again, so it stops by itself once the item has
        // been cancelled or extended.
        scheduleAutoExpire(item, expiryRetryMs);
    }
}

// Logs a run of equal failures once: ten retries with the same reason give one line, and a
// different reason gives another. The map is also changed by cancelling, clearing and ending a
// lost item, each under endingLock, so call this with that lock held.
void AppCoordinator::expiryFailed(const std::string& id, const std::string& reason) {
    auto [entry, added] = _expiryFailures.try_emplace(id, reason);
    if (!added && entry->second == reason) {
        return;
    }
    entry->second = reason;
    log("Expiry of " + id.substr(0, 8) + " failed, trying again: " + reason);
}

AppConfig AppCoordinator::updateSettings(const nlohmann::json& patch) {
    validateConfigLikePatch(patch);
    // Read before the update, because both change checks compare the patch with the settings as
    // they were.
    const AppConfig before = showState->config();
    const auto live = sqliteStore->getLiveItem();
    AppConfig updated;
    if (AppConfig::mappingKeysChanged(patch, before)) {
        // Refused before anything is saved, so the whole patch is dropped, including keys that
        // have nothing to do with the mapping. A patch that leaves the mapping alone goes through
        // while a message is live.
        if (live) {
            throw ShowError::conflict(MAPPING_WHILE_LIVE);
        }
        updated = showState->updateConfig(patch);
        // Comes after the update, so that the poll that follows reads the new mapping. The poll
        // runs in the background to spare the caller the wait for Resolume, and the captured
        // pointer keeps the controller alive until it is done.
        showController->invalidate();
        background.launch([controller = showController] { controller->pollOnce(); });
    } else {
        updated = showState->updateConfig(patch);
    }
    if (AppConfig::renderKeysChanged(patch, before)) {
        // Applies after either branch, as one patch can change both the mapping and the look of
        // the cards.
        rerenderWaitingItems();
    }
    return updated;
}

} // namespace ambertide
