// The coordinator's actions on the message on the wall: more time for it, and another message in
// its place.

#include "coordinator_fixture.hpp"
#include "core/ids.hpp"

#include <chrono>
#include <thread>

namespace ambertide {
namespace {

using testing::eventually;
using testing::expectShowError;

class CoordinatorOnAir : public testing::CoordinatorFixture {};

// Both times must be readable, since the parsed values are dereferenced unchecked. The cast cuts
// towards zero: a gap of 30.9 seconds counts as 30.
std::chrono::seconds secondsBetween(const std::string& from, const std::string& to) {
    return std::chrono::duration_cast<std::chrono::seconds>(*parseTimestamp(to) -
                                                            *parseTimestamp(from));
}

TEST_F(CoordinatorOnAir, ExtendMovesTheStoredClearAndAnnouncesItAfterwards) {
    startShow();
    const QueueItem before = live("MORE TIME");
    ASSERT_TRUE(before.expiresAt);
    // Whatever going live announced is dropped, so the update event checked below can only come
    // from the extension.
    events->clear();
    const QueueItem extended = coordinator->extendLive(before.id, 30);
    EXPECT_EQ(secondsBetween(*before.expiresAt, *extended.expiresAt), std::chrono::seconds(30));
    // Compares the whole item, so what the call returned is also what was stored.
    EXPECT_EQ(stored(before.id), extended);
    EXPECT_TRUE(events->contains("queue:item_updated"));
    EXPECT_TRUE(inside(coordinator).expiryTimers().pending(before.id));

    struct Case {
        std::string id;
        std::int64_t seconds;
        int status;
        std::string message;
    };
    // Each row gives one ground for refusal. The first two use the live item's id, so only the
    // seconds can be at fault; the last two use a plain 30, so only the item can be.
    const Case refusals[] = {
        {before.id, 0, 400, EXTEND_SECONDS_RULE},
        {before.id, MAX_EXTEND_SECONDS + 1, 400, EXTEND_SECONDS_RULE},
        {newUUID(), 30, 404, "Item not found"},
        {rendered("WAITING").id, 30, 409, "Only live items can be extended"},
    };
    for (const auto& c : refusals) {
        expectShowError([&] { coordinator->extendLive(c.id, c.seconds); }, c.status, c.message);
    }
    // None of the four refusals may have moved the clear time or touched another field.
    EXPECT_EQ(stored(before.id), extended);
}

// The timer armed for the old clear time is replaced: the item stays on air past that time.
TEST_F(CoordinatorOnAir, AnExtendedItemOutlivesItsOldClearTime) {
    startShow();
    // Set before the item goes live, because its clear time is stamped then. One second keeps the
    // wait for the old time short.
    coordinator->updateSettings({{"autoClearAfterMs", 1000}});
    const QueueItem before = live("EXTENDED");
    // If the old clear was due at T+1 s, the new one is due at about T+61 s, far beyond the end of
    // this test.
    coordinator->extendLive(before.id, 60);
    ASSERT_TRUE(eventually([&] { return delayUntil(*before.expiresAt) == 0; }));
    // Gives a leftover timer time to fire and end the item. Read right at the old time, the status
    // could still be live just because the clear had not finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(stored(before.id).status, QueueItemStatus::Live);
    EXPECT_TRUE(inside(coordinator).expiryTimers().pending(before.id));
}

// A clear overdue during an outage counts the extension from now, not from the missed time.
TEST_F(CoordinatorOnAir, AnOverdueClearIsExtendedFromNow) {
    startShow();
    const QueueItem item = live("OVERDUE");
    // Written straight to the store, so the item stays live with a clear time long past and no
    // expiry is set off by the change.
    inside(coordinator).store().setLiveExpiry(item.id, "2001-01-01T00:00:00.000Z");
    // Stored times keep whole milliseconds.
    const auto from =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // Counted from the missed time, the result would be 2001-01-01T00:00:30, far below the bound.
    // The bound is taken before the call and rounded down, so it can't exceed a correct stored
    // time even within the same millisecond.
    const QueueItem extended = coordinator->extendLive(item.id, 30);
    EXPECT_GE(*parseTimestamp(*extended.expiresAt), from + std::chrono::seconds(30));
    EXPECT_EQ(stored(item.id).status, QueueItemStatus::Live);
}

TEST_F(CoordinatorOnAir, ReplaceEndsTheLiveItemAndSendsTheNewOne) {
    startShow();
    const QueueItem first = live("FIRST");
    const QueueItem second = rendered("SECOND");
    const auto [sent, timings] = coordinator->replaceLive(second.id);
    EXPECT_EQ(sent.status, QueueItemStatus::Live);
    // The item that made way ends as canceled, not expired. That also makes it the item that can't
    // be sent in the first refusal below.
    EXPECT_EQ(stored(first.id).status, QueueItemStatus::Canceled);
    EXPECT_EQ(coordinator->snapshot().activeItemId, second.id);

    // What cannot be sent leaves the wall alone.
    expectShowError([&] { coordinator->replaceLive(first.id); }, 409,
                    "Only queued or failed items can be sent");
    expectShowError([&] { coordinator->replaceLive(newUUID()); }, 404, "Item not found");
    // The refusals must come before the live item is ended; otherwise a bad id would leave the
    // wall empty.
    EXPECT_EQ(stored(second.id).status, QueueItemStatus::Live);

    // With nothing live it is a send.
    coordinator->clearLive();
    // Rendered after the clear, so the replacement finds an empty wall and has no item to cancel.
    const QueueItem third = rendered("THIRD");
    EXPECT_EQ(coordinator->replaceLive(third.id).first.status, QueueItemStatus::Live);
}

} // namespace
} // namespace ambertide

namespace ambertide {
namespace {

using testing::expectShowError;

class CoordinatorUndo : public testing::CoordinatorFixture {};

TEST_F(CoordinatorUndo, AnUndoneDeleteWaitsAgainAsItDidAndAnUndoneCancelGoesBackOnAir) {
    startShow();
    const QueueItem queued = rendered("QUEUED");
    const QueueItem failed = rendered("FAILED");
    // Sets the failure and its reason directly, without a failing send, so there is a known
    // lastError to look for after the undo.
    inside(coordinator).state().mutateStatus(failed.id, QueueItemStatus::Failed, "No slot");
    // The failed item is read again because the local copy dates from before the failure and still
    // has the old status and no reason.
    for (const QueueItem& item : {queued, stored(failed.id)}) {
        coordinator->deleteMessage(item.id);
        const QueueItem restored = coordinator->restoreItem(item.id);
        EXPECT_EQ(restored.status, item.status) << item.message;
        EXPECT_EQ(restored.lastError, item.lastError) << item.message;
        EXPECT_EQ(stored(item.id), restored);
    }

    // A canceled item goes back on air, whereas the deleted ones above returned to the status they
    // had while waiting.
    const QueueItem onAir = live("ON AIR");
    coordinator->cancelItem(onAir.id);
    const QueueItem back = coordinator->restoreItem(onAir.id);
    EXPECT_EQ(back.status, QueueItemStatus::Live);
    EXPECT_EQ(coordinator->snapshot().activeItemId, onAir.id);
    // Canceling disarms the timer, so the undo has to arm it again or the item would stay on the
    // wall with nothing to clear it.
    EXPECT_TRUE(inside(coordinator).expiryTimers().pending(onAir.id));

    // This item was already restored above and is waiting again, so there is nothing left to undo.
    expectShowError([&] { coordinator->restoreItem(queued.id); }, 409,
                    "Only deleted or canceled items can be restored");
    expectShowError([&] { coordinator->restoreItem(newUUID()); }, 404, "Item not found");
}

TEST_F(CoordinatorUndo, ShownTonightListsEndedMessagesNewestFirstAndShowsOneAgainAsACopy) {
    startShow();
    const QueueItem first = live("FIRST");
    coordinator->cancelItem(first.id);
    // Stored times keep whole milliseconds: the two endings must not share one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const QueueItem second = live("SECOND");
    // Ended through the state directly, so that the list covers both endings, canceled and
    // expired, without waiting for a timer.
    inside(coordinator).state().mutateStatus(second.id, QueueItemStatus::Expired, std::nullopt);
    const QueueItem waiting = rendered("WAITING");

    std::vector<std::string> shown;
    for (const QueueItem& item : coordinator->shownItems()) {
        shown.push_back(item.message);
    }
    // The waiting item has never been on air and must not appear, though it is the newest of the
    // three.
    EXPECT_EQ(shown, (std::vector<std::string>{"SECOND", "FIRST"}));

    const QueueItem copy = coordinator->showAgain(first.id);
    EXPECT_NE(copy.id, first.id);
    EXPECT_EQ(copy.status, QueueItemStatus::Queued);
    // Only the content is compared. Id and status differ on purpose: the copy is a new queued
    // item, and the original keeps its canceled record.
    EXPECT_EQ(std::tie(copy.tableNumber, copy.message, copy.photoAssetId, copy.layout),
              std::tie(first.tableNumber, first.message, first.photoAssetId, first.layout));
    EXPECT_EQ(stored(first.id).status, QueueItemStatus::Canceled);
    expectShowError([&] { coordinator->showAgain(waiting.id); }, 409,
                    "Only shown items can be shown again");
}

} // namespace
} // namespace ambertide
