// The coordinator running a show against the stand-in: rendering, pre-staging, sending, expiry,
// cancelling, clearing and settings, as the operator window and LAN drive them.

#include "coordinator_fixture.hpp"
#include "core/ids.hpp"
#include "render/card_files.hpp"
#include "render/card_renderer.hpp"

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <filesystem>
#include <latch>
#include <thread>

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::expectShowError;

class CoordinatorShow : public testing::CoordinatorFixture {};

// Encodes a plain picture in memory, so the import gets bytes that really decode and no sample
// file is needed. The buffer writes into the byte array, and the copy goes by length, so zero
// bytes inside the JPEG survive.
std::string jpegBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes.toStdString();
}

// Used as evidence of rewriting: an equal time before and after a job means the file was left
// alone. Throws if the file doesn't exist.
fs::file_time_type modified(const std::string& path) {
    return fs::last_write_time(path);
}

TEST_F(CoordinatorShow, StartIfNeededStartsOnceHoweverOftenItIsCalled) {
    // Created but not started, so the item is already waiting when the first start comes.
    coordinator = AppCoordinator::create(options());
    const QueueItem item = create("WAITING BEFORE START");
    // The counter is shared by the whole process and other tests may have moved it, so the test
    // measures a difference, not a fixed value.
    const std::int64_t before = [] {
        std::lock_guard guard(jobIdCounter.lock);
        return jobIdCounter.value;
    }();
    std::vector<std::thread> windows;
    // Three threads race to start the same coordinator, and one more call follows when they are
    // done. Exactly one of the four may queue the waiting item.
    for (int i = 0; i < 3; ++i) {
        windows.emplace_back([&] { coordinator->startIfNeeded(); });
    }
    for (auto& window : windows) {
        window.join();
    }
    coordinator->startIfNeeded();
    ASSERT_TRUE(eventually([&] { return stored(item.id).cardKey.has_value(); }));
    waitForJobs(item.id);
    std::lock_guard guard(jobIdCounter.lock);
    // One start takes one job id for the one waiting item. With the counter at 12 beforehand it
    // must now read 13; a second start that queued the item again would make it 14.
    EXPECT_EQ(jobIdCounter.value, before + 1);
}

// The item carries the wall's letter height of the size the fitter chose for its cards, the same
// figure the editor is given for the draft; cards found on disk without one get it without being
// drawn again.
TEST_F(CoordinatorShow, AnItemKnowsHowTallItsLettersStandOnTheWall) {
    startShow();
    const AppConfig config = coordinator->snapshot().config;
    // Builds the input the coordinator should use for an item with no photo, from the same wall
    // size and style, so the expected height comes from the fitter and not from a number written
    // here.
    const auto inputFor = [&config](const std::string& message) {
        CardRenderInput input;
        input.message = message;
        input.wallWidth = config.wallWidth;
        input.wallHeight = config.wallHeight;
        input.style = CardStyle{config.textColor, config.textOutline};
        return input;
    };
    std::string longMessage;
    while (longMessage.size() < 990) {
        longMessage += "Congratulations to the happy couple ";
    }
    // The phrase is 36 characters long, so the loop stops at 28 copies, or 1008. Cutting to 1000
    // therefore shortens the text and never pads it, and leaves it ending in "happy" with no
    // trailing space.
    longMessage.resize(1000);
    for (const std::string& message : {std::string("HAPPY BIRTHDAY"), longMessage}) {
        SCOPED_TRACE(message.size());
        const QueueItem item = rendered(message);
        const std::int64_t fitted = CardRenderer::wallLetterHeight(inputFor(message));
        EXPECT_EQ(item.wallLetterHeight, fitted);
        // The draft has no photo and no layout chosen, like the stored item, so both must reach
        // the same figure.
        EXPECT_EQ(coordinator->wallLetterHeight({std::nullopt, "DESK", message, {}, {}}), fitted);
        // Checks both directions at once: the long message must fall below the legible height, and
        // the short one must not.
        EXPECT_EQ(fitted < config.legibleWallLetterHeight(), message == longMessage);
    }

    const QueueItem item = rendered("Table nine sends love");
    const auto paths = *inside(coordinator).store().getCardPaths(item.id);
    inside(coordinator).store().setCardPaths(item.id, paths); // as an older build left it
    // Taken before the second job, so the comparison at the end shows whether the wall card was
    // drawn again or just measured.
    const auto written = modified(paths.wall);
    coordinator->renderAndStage(item.id);
    waitForJobs(item.id);
    EXPECT_EQ(stored(item.id).wallLetterHeight,
              CardRenderer::wallLetterHeight(inputFor("Table nine sends love")));
    EXPECT_EQ(modified(paths.wall), written);
}

TEST_F(CoordinatorShow, CardsRenderOnCreateAndEditAndOnlyWhenSomethingChanged) {
    startShow();
    const QueueItem item = rendered("FIRST TEXT");
    ASSERT_TRUE(item.cardKey);
    const auto paths = *inside(coordinator).store().getCardPaths(item.id);
    const auto config = coordinator->snapshot().config;
    // The paths follow from the directory and the key alone, so the test can work out where the
    // cards must be without asking the store.
    const auto files = cardFiles(config.cardsDir, *item.cardKey);
    ASSERT_TRUE(cardFilesExist(files));
    EXPECT_EQ(paths.wall, files.files.at(SurfaceId::Wall));
    // Pre-staged into a pair of rotating slots.
    ASSERT_TRUE(
        eventually([&] { return inside(coordinator).show().stagedFor(item.id).has_value(); }));

    // Saved unchanged: nothing is written again.
    const auto written = modified(paths.wall);
    // Same text and settings give the same key, and the files for it are there, so the job has
    // nothing to draw.
    coordinator->renderAndStage(item.id);
    waitForJobs(item.id);
    EXPECT_EQ(modified(paths.wall), written);
    EXPECT_EQ(inside(coordinator).store().getCardPaths(item.id), paths);

    // One of the four files gone: the set is rendered again.
    fs::remove(files.screenThumb);
    coordinator->renderAndStage(item.id);
    waitForJobs(item.id);
    EXPECT_TRUE(fs::exists(files.screenThumb));

    // Edited: a new key and new paths.
    inside(coordinator)
        .state()
        .updateItem(item.id, std::nullopt, "SECOND TEXT", std::nullopt, std::nullopt);
    coordinator->renderAndStage(item.id);
    waitForJobs(item.id);
    const QueueItem edited = stored(item.id);
    ASSERT_TRUE(edited.cardKey);
    // The key stands for what is drawn, so an edit leads to new file names and doesn't overwrite
    // the cards of the old text.
    EXPECT_NE(*edited.cardKey, *item.cardKey);
    EXPECT_TRUE(cardFilesExist(cardFiles(config.cardsDir, *edited.cardKey)));
    // The snapshot and the front ends see the new cards.
    auto snapshot = coordinator->snapshot();
    ASSERT_EQ(snapshot.items.size(), 1u);
    EXPECT_EQ(snapshot.items[0].cardKey, edited.cardKey);
    // The paths given to the front ends must follow the new key as well, or they would go on
    // showing the first text.
    EXPECT_EQ(coordinator->itemCardFiles(snapshot.items[0])->wall,
              cardFiles(config.cardsDir, *edited.cardKey).files.at(SurfaceId::Wall));
}

TEST_F(CoordinatorShow, JobsOfOneItemRunInTurnAndLeaveTheRegistryEmpty) {
    startShow();
    const QueueItem item = create("ONE");
    // Not waited for, so the edit and the second job can arrive while the first is still at work.
    coordinator->renderAndStage(item.id);
    inside(coordinator)
        .state()
        .updateItem(item.id, std::nullopt, "TWO", std::nullopt, std::nullopt);
    coordinator->renderAndStage(item.id);
    waitForJobs(item.id);
    const auto config = coordinator->snapshot().config;
    // The fields in order are message, photo, layout, wall width, wall height and style. If the
    // jobs overlapped, the one for "ONE" could finish last and leave its key on the item; the key
    // worked out here is the one for "TWO".
    CardRenderInput input{"TWO",
                          std::nullopt,
                          CardLayout::Auto,
                          config.wallWidth,
                          config.wallHeight,
                          {config.textColor, config.textOutline}};
    EXPECT_EQ(stored(item.id).cardKey, cardKey(input));
}

TEST_F(CoordinatorShow, ARenderFailureMarksTheItemFailedAndStillPreStages) {
    startShow();
    // A record for a photo whose file was never written. It goes straight into the store because
    // an import would need a real picture.
    PhotoAsset asset;
    asset.id = newUUID();
    asset.originalFilename = "gone.jpg";
    asset.storageFilename = "gone.jpg";
    asset.mimeType = "image/jpeg";
    asset.localOriginalPath = dir.file("gone.jpg");
    asset.createdAt = nowTimestamp();
    inside(coordinator).store().createPhotoAsset(asset);
    const QueueItem item =
        inside(coordinator).state().createItem("T2", "NO PHOTO", asset.id, CardLayout::Auto);
    coordinator->renderAndStage(item.id);
    waitForJobs(item.id);
    const QueueItem failed = stored(item.id);
    EXPECT_EQ(failed.status, QueueItemStatus::Failed);
    // The reason shown to the operator is the renderer's own message behind a fixed prefix, so
    // both halves are pinned here.
    EXPECT_EQ(failed.lastError, "Couldn't render the cards: The photo for this message is "
                                "missing. Remove it or upload it again.");
}

TEST_F(CoordinatorShow, AnImportedPhotoIsStoredAndDrawnOnTheCards) {
    startShow();
    const std::string bytes = jpegBytes(640, 480);
    const PhotoAsset asset = coordinator->importPhoto("party.jpg", "image/jpeg", bytes);
    EXPECT_EQ(inside(coordinator).store().getPhotoAsset(asset.id), asset);
    EXPECT_EQ(asset.sizeBytes, static_cast<std::int64_t>(bytes.size()));
    // Read from the picture itself, as the caller passes no dimensions.
    EXPECT_EQ(asset.width, 640);
    // Importing alone ties the photo to no message; the item created below is the first to name
    // it.
    EXPECT_FALSE(asset.attachedToQueueItemId);
    for (const auto& path :
         {asset.localOriginalPath, *asset.localDisplayPath, *asset.localThumbnailPath}) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    const QueueItem item =
        inside(coordinator).state().createItem("T3", "WITH PHOTO", asset.id, CardLayout::Side);
    coordinator->renderAndStage(item.id);
    waitForJobs(item.id);
    // A photo that couldn't be drawn would have left the item failed, so the queued status is part
    // of the proof.
    EXPECT_EQ(stored(item.id).status, QueueItemStatus::Queued);
    EXPECT_TRUE(stored(item.id).cardKey);

    // Neither the type nor the content is a picture. The test asks just that the import throws,
    // not for a certain error.
    EXPECT_THROW(coordinator->importPhoto("notes.txt", "text/plain", "not a picture"),
                 std::exception);
}

// A show's data directory moved elsewhere (or restored from a copy) still sends its messages,
// with and without a photo, and finds its photos.
TEST_F(CoordinatorShow, AMovedDataDirectorySendsItsMessagesAndFindsItsPhotos) {
    startShow();
    const PhotoAsset asset = coordinator->importPhoto("party.jpg", "image/jpeg", jpegBytes(64, 48));
    const QueueItem withPhoto =
        inside(coordinator).state().createItem("T1", "WITH PHOTO", asset.id, CardLayout::Side);
    const QueueItem plain = create("NO PHOTO");
    // Both messages are rendered and staged before the move, so the store and the slots hold paths
    // from the old place.
    for (const auto& item : {withPhoto, plain}) {
        coordinator->renderAndStage(item.id);
        waitForJobs(item.id);
        inside(coordinator).show().waitForStaging(item.id);
    }
    // The coordinator has to be shut down and gone before the rename, so that it isn't working in
    // the directory while it moves.
    coordinator->shutdownSync();
    coordinator.reset();
    const std::string moved = dir.file("moved");
    fs::rename(dir.file("show"), moved);
    // Arena's slots still name the files where they were; its composition starts afresh, as
    // on the machine a show is restored to.
    sim.loadNewComposition();

    AppCoordinator::Options chosen = options();
    // With nothing left at the old place, a path that still points there can't pass by finding a
    // file.
    fs::remove_all(dir.file("show")); // laid out again by options()
    // Root and database path must both be changed: options() set them for the old directory.
    chosen.storageRoot = moved;
    chosen.dbPath = Storage::makeDirectories(moved).dbPath;
    startShow(chosen);
    const PhotoAsset found = *coordinator->photoAsset(asset.id);
    for (const auto& path :
         {found.localOriginalPath, *found.localDisplayPath, *found.localThumbnailPath}) {
        // The slash keeps a neighbor such as "moved-copy" from passing as the moved directory.
        EXPECT_TRUE(path.starts_with(moved + "/")) << path;
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    for (const auto& item : {withPhoto, plain}) {
        SCOPED_TRACE(item.message);
        EXPECT_EQ(coordinator->sendMessage(item.id).first.status, QueueItemStatus::Live);
        const auto cards = *inside(coordinator).store().getCardPaths(item.id);
        EXPECT_TRUE(cards.wall.starts_with(moved + "/cards/")) << cards.wall;
        // Takes the first message off, since a second send is refused while another item is live.
        coordinator->clearLive();
    }
}

// Quitting while a message is being drawn: the shutdown waits for the render (which uses Qt,
// going next) and its cards are stored.
TEST_F(CoordinatorShow, ShutdownWaitsForRunningRendersAndKeepsTheirCards) {
    startShow();
    const QueueItem item = create("DRAWN AT QUIT");
    coordinator->renderAndStage(item.id);
    // Called right after the job is queued, with no wait in between, so the render may still be
    // running when the shutdown begins.
    coordinator->shutdownSync();
    EXPECT_FALSE(inside(coordinator).deliverJobs().current(item.id));
    coordinator.reset();
    // Opened afresh once the coordinator is gone, so the key can only come from the database on
    // disk and not from anything held in memory.
    SQLiteStore reopened(options().dbPath);
    EXPECT_TRUE(reopened.getQueueItem(item.id)->cardKey);
}

TEST_F(CoordinatorShow, DeletingForgetsTheStagedSlotButALiveItemCannotBeDeleted) {
    startShow();
    const QueueItem waiting = rendered("TO DELETE");
    ASSERT_TRUE(
        eventually([&] { return inside(coordinator).show().stagedFor(waiting.id).has_value(); }));
    // The call returns the item as it was before the deletion, so the caller sees Queued while the
    // store already says Deleted.
    EXPECT_EQ(coordinator->deleteMessage(waiting.id).status, QueueItemStatus::Queued);
    // Checked without polling: the slot must be forgotten by the time the delete returns.
    EXPECT_FALSE(inside(coordinator).show().stagedFor(waiting.id));
    EXPECT_EQ(stored(waiting.id).status, QueueItemStatus::Deleted);

    const QueueItem onAir = live("ON AIR");
    try {
        coordinator->deleteMessage(onAir.id);
        FAIL() << "deleted a live item";
    } catch (const ShowError& error) {
        EXPECT_STREQ(error.what(), "Only waiting or failed items can be deleted");
    }
    EXPECT_EQ(stored(onAir.id).status, QueueItemStatus::Live);
}

TEST_F(CoordinatorShow, ASendWaitsForTheItemsRunningRenderJob) {
    startShow();
    const QueueItem item = rendered("WAIT FOR ME");
    std::latch release(1);
    // Starts at 1, so the check for 0 at the end also fails if the job never ran.
    std::atomic<std::size_t> connectsWhileRendering = 1;
    // Stands in for a render that takes as long as the test wants. It blocks on the latch, then
    // counts the connect requests made up to that moment, before any send may go out.
    auto job = std::make_shared<Task<void>>([&] {
        release.wait();
        connectsWhileRendering = sim.requests("connect").size();
    });
    // Drops the requests made while setting up, which would otherwise be counted as connects of
    // this send.
    sim.clearRequests();
    inside(coordinator).deliverJobs().put(item.id, {job, jobIdCounter.next()});
    // The count with the job in the registry is the baseline. When it rises, the send has taken
    // its own handle and found the job, so releasing the latch can't come too early.
    const long registered = job.use_count();

    std::thread operatorSend([&] { coordinator->sendMessage(item.id); });
    // The send holds the job's handle while it waits for it.
    ASSERT_TRUE(eventually([&] { return job.use_count() > registered; }));
    release.count_down();
    operatorSend.join();
    EXPECT_EQ(connectsWhileRendering, 0u);
    EXPECT_EQ(stored(item.id).status, QueueItemStatus::Live);
}

TEST_F(CoordinatorShow, SendFailuresAreRecordedOnceAndOnlyForFaultsOfTheSend) {
    startShow();
    const QueueItem first = live("FIRST LIVE");
    const QueueItem other = rendered("SECOND");

    // Refused while another item is live: the item is left as it was.
    expectShowError([&] { coordinator->sendMessage(other.id); }, 409,
                    "Another item is already live");
    // A refusal that is no fault of the item must not mark it failed or leave an error on it, so
    // the whole item is compared.
    EXPECT_EQ(stored(other.id), other);

    // Frees the wall, so the next send gets as far as the connect request and fails there.
    coordinator->cancelItem(first.id);
    sim.setRouteStatus("connect", 502, "bad gateway");
    // Cleared just before the send, so the count below covers this one failure and not the setup.
    events->clear();
    try {
        coordinator->sendMessage(other.id);
        FAIL() << "a refused connect counted as sent";
    } catch (const ShowError& error) {
        EXPECT_EQ(error.statusCode(), 502);
        // The operator gets the same text that is stored on the item.
        EXPECT_EQ(stored(other.id).lastError, error.what());
    }
    EXPECT_EQ(stored(other.id).status, QueueItemStatus::Failed);
    // The show controller recorded the failure; the coordinator does not record it again.
    auto names = events->names();
    // Recording the failure announces the full state. Once is right; a second recording by the
    // coordinator would make it 2.
    EXPECT_EQ(std::count(names.begin(), names.end(), "queue:full_state"), 1) << names.size();
}

TEST_F(CoordinatorShow, ExpiryInThePastOrUnreadableFiresAtOnce) {
    startShow();
    // One time long past and one that can't be parsed. Neither gives a usable delay, and the item
    // must not stay on the wall because of that.
    for (const char* expiresAt : {"2001-01-01T00:00:00.000Z", "soon"}) {
        SCOPED_TRACE(expiresAt);
        QueueItem item = live(std::string("EXPIRING ") + expiresAt);
        // Without this, the second round would find the expired event of the first and stop
        // waiting too soon.
        events->clear();
        // Changes the local copy only. The timer takes its time from the item it is handed, not
        // from the store.
        item.expiresAt = expiresAt;
        coordinator->scheduleAutoExpire(item);
        // Announced after it is stored.
        ASSERT_TRUE(eventually([&] { return events->contains("queue:item_expired"); }));
        EXPECT_EQ(stored(item.id).status, QueueItemStatus::Expired);
        EXPECT_FALSE(inside(coordinator).expiryTimers().pending(item.id));
    }
}

TEST_F(CoordinatorShow, TheClearIsRetriedWhileResolumeRefusesAndSucceedsOnceItHeals) {
    startShow();
    const QueueItem item = live("OUTAGE");
    // Cut off after the item is live, so its send succeeds and the clear is what meets the outage.
    sim.refuseConnections();
    // The explicit 0 is the delay: the clear is due at once, whatever clear time the item carries.
    coordinator->scheduleAutoExpire(item, 0);
    // The clears fail and are tried again; the item is still live meanwhile.
    ASSERT_TRUE(eventually([&] {
        return inside(coordinator).show().status().resolume == ResolumeState::Unreachable;
    }));
    EXPECT_EQ(stored(item.id).status, QueueItemStatus::Live);
    sim.acceptConnections();
    // No new call is made once connections are back, so the expiry can only come from the retries.
    ASSERT_TRUE(eventually([&] { return stored(item.id).status == QueueItemStatus::Expired; }));
}

TEST_F(CoordinatorShow, CancellingTheLiveItemNeverLetsItExpire) {
    startShow();
    const QueueItem item = live("CANCEL ME");
    EXPECT_TRUE(inside(coordinator).expiryTimers().pending(item.id));
    const QueueItem canceled = coordinator->cancelItem(item.id);
    EXPECT_EQ(canceled.status, QueueItemStatus::Canceled);
    EXPECT_TRUE(events->contains("queue:item_canceled"));
    // The timer must be gone when the cancel returns; left armed, it would later try to expire an
    // item that has already ended.
    EXPECT_FALSE(inside(coordinator).expiryTimers().pending(item.id));
    EXPECT_FALSE(events->contains("queue:item_expired"));

    struct Case {
        std::string id;
        int status;
        std::string message;
    };
    // The second row cancels the same item again: it exists, so the answer is 409 and not 404.
    const Case refusals[] = {
        {newUUID(), 404, "Item not found"},
        {item.id, 409, "Only live items can be canceled"},
    };
    for (const auto& c : refusals) {
        expectShowError([&] { coordinator->cancelItem(c.id); }, c.status, c.message);
    }
}

// A cancel that arrives while the expiry is clearing the surfaces finds the item ended: it ends
// once, expired, and is never canceled after that.
TEST_F(CoordinatorShow, ACancelDuringTheExpiryFindsTheItemExpired) {
    startShow();
    const QueueItem item = live("ENDING ONCE");
    events->clear();
    // Slows the connect request down, which holds the expiry open long enough for the cancel to
    // arrive in the middle of it.
    sim.setRouteLatency("connect", std::chrono::milliseconds(300));
    coordinator->scheduleAutoExpire(item, 0);
    // A request in flight means the expiry has started on the surfaces. Canceling earlier could
    // win the race and end the item as canceled.
    ASSERT_TRUE(eventually([&] { return sim.requestsInFlight("connect") > 0; }));
    expectShowError([&] { coordinator->cancelItem(item.id); }, 409,
                    "Only live items can be canceled");
    // Read without polling: by the time the cancel is refused, the expiry has already stored its
    // result.
    EXPECT_EQ(stored(item.id).status, QueueItemStatus::Expired);
    EXPECT_TRUE(events->contains("queue:item_expired"));
    EXPECT_FALSE(events->contains("queue:item_canceled"));
}

TEST_F(CoordinatorShow, ClearLiveBlanksBothSurfacesAndCancelsTheLiveItem) {
    startShow();
    coordinator->clearLive(); // nothing live: nothing to do
    const QueueItem item = live("CLEAR ME");
    coordinator->clearLive();
    EXPECT_EQ(stored(item.id).status, QueueItemStatus::Canceled);
    EXPECT_FALSE(inside(coordinator).expiryTimers().pending(item.id));
    const auto config = coordinator->snapshot().config;
    // Blank means that the clear clip of each layer is connected, so the test looks for that clip
    // on the wall and on the screen, using the layers and slots from the settings.
    for (auto [layer, clip] : {std::pair{config.wallLayer, config.wallClearClip},
                               std::pair{config.screenLayer, config.screenClearClip}}) {
        EXPECT_EQ(
            sim.clipJson(static_cast<int>(layer), static_cast<int>(clip))["connected"]["value"],
            "Connected");
    }
}

TEST_F(CoordinatorShow, SettingsWhileLiveRefuseMappingChangesAndReRenderOnlyWaitingItems) {
    startShow();
    const QueueItem waiting = rendered("WAITING");
    const QueueItem onAir = live("ON AIR");
    // Kept to show that a refused change stores nothing.
    const AppConfig before = coordinator->snapshot().config;

    expectShowError(
        [&] {
            coordinator->updateSettings({{"wallLayer", 3}});
        },
        409, "Cancel the live message before changing Resolume layers, slots or fade.");
    EXPECT_EQ(inside(coordinator).store().getConfig(), before);
    // The color isn't part of the mapping, so the live item doesn't stand in the way here; it is
    // the value that is refused, with a different exception type.
    EXPECT_THROW(coordinator->updateSettings({{"textColor", "#FFF"}}), ConfigValidationError);

    const AppConfig updated = coordinator->updateSettings({{"textColor", "#FF8800"}});
    EXPECT_EQ(updated.textColor, "#FF8800");
    // The color goes into the card key, so a new key shows that the waiting item was drawn again.
    // The update doesn't wait for that, hence the polling.
    ASSERT_TRUE(eventually([&] { return stored(waiting.id).cardKey != waiting.cardKey; }));
    waitForJobs(waiting.id);
    // Redrawing the live item would give it a key that no longer matches what is on the wall.
    EXPECT_EQ(stored(onAir.id).cardKey, onAir.cardKey);

    // Without a live item the mapping moves, and the composition is checked again at once.
    coordinator->cancelItem(onAir.id);
    // The same change that was refused above; only the live item has gone in between.
    coordinator->updateSettings({{"wallLayer", 3}});
    EXPECT_EQ(inside(coordinator).store().getConfig().wallLayer, 3);
    // The name on layer 3 shows that the new mapping was applied there, and the connected state
    // that the check after it passed.
    ASSERT_TRUE(eventually([&] {
        return sim.layerJson(3)["name"]["value"] == "AMBERTIDE WALL" &&
               inside(coordinator).show().status().resolume == ResolumeState::Connected;
    }));
}

TEST_F(CoordinatorShow, ARestartWithALiveItemReArmsItsExpiry) {
    startShow();
    // Short enough for the clear to come while the test waits, but with time to shut down and
    // create the coordinator again first.
    coordinator->updateSettings({{"autoClearAfterMs", 1500}});
    const QueueItem item = live("STILL LIVE");
    coordinator->shutdownSync();
    coordinator.reset();

    coordinator = AppCoordinator::create(options());
    // Shutting down must not end the item, and creating the coordinator alone doesn't either. It
    // is start() that picks up live items and arms their timers.
    ASSERT_EQ(stored(item.id).status, QueueItemStatus::Live);
    coordinator->start();
    EXPECT_TRUE(inside(coordinator).expiryTimers().pending(item.id));
    // Nothing here schedules the expiry by hand, so it must come from the timer armed at the
    // restart.
    ASSERT_TRUE(eventually([&] { return stored(item.id).status == QueueItemStatus::Expired; }));
}

} // namespace
} // namespace ambertide
