// The show's flow against the stand-in: phone messages held for approval or for a flagged word,
// approved or rejected, and autoplay playing the queue oldest first until it is held or a send
// fails.

#include "coordinator_fixture.hpp"
#include "fixtures.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace ambertide {
namespace {

using nlohmann::json;
using testing::eventually;
using testing::expectShowError;

class CoordinatorFlow : public testing::CoordinatorFixture {
protected:
    QueueItem fromPhone(const std::string& message) {
        static const std::string photo =
            fixtures::jpegWithOrientation(fixtures::photoLike(320, 240), 1, 80);
        DeliveryRequest request;
        request.message = message;
        request.photoFilename = "party.jpg";
        request.photoMimeType = "image/jpeg";
        request.photoData = photo;
        const std::string id = coordinator->deliver(request).id;
        waitForJobs(id);
        return stored(id);
    }
    // The items that went live, in the order they did.
    std::vector<std::string> wentLive() {
        std::lock_guard guard(events->lock);
        std::vector<std::string> ids;
        for (const ShowEvent& event : events->_events) {
            if (event.name == "queue:item_live") {
                ids.push_back(std::get<QueueItem>(event.payload).id);
            }
        }
        return ids;
    }
};

TEST_F(CoordinatorFlow, APhoneMessageWaitsForApprovalAndADeskMessageNever) {
    startShow();
    coordinator->updateSettings({{"phoneMessagesNeedApproval", true}});
    const QueueItem desk = coordinator->saveMessage(
        {std::nullopt, "4", "FROM THE DESK", std::nullopt, CardLayout::Auto});
    EXPECT_EQ(desk.status, QueueItemStatus::Queued);

    // Rendered for its previews, listed first, and neither sent nor edited.
    const QueueItem held = fromPhone("FROM A PHONE");
    EXPECT_EQ(held.status, QueueItemStatus::Held);
    EXPECT_TRUE(held.cardKey);
    EXPECT_EQ(coordinator->snapshot().items.front().id, held.id);
    expectShowError([&] { coordinator->sendMessage(held.id); }, 409, "Approve this message first");
    EXPECT_EQ(stored(held.id).status, QueueItemStatus::Held);
    expectShowError([&] { coordinator->approveMessage(desk.id); }, 409,
                    "Only messages waiting for approval can be approved or rejected");

    // Kept as it was through a restart.
    coordinator->shutdownSync();
    startShow();
    EXPECT_EQ(coordinator->snapshot().items.front(), stored(held.id));
    EXPECT_EQ(stored(held.id).status, QueueItemStatus::Held);

    const QueueItem approved = coordinator->approveMessage(held.id);
    EXPECT_EQ(approved.status, QueueItemStatus::Queued);
    EXPECT_TRUE(events->contains("queue:item_updated"));
    waitForJobs(held.id);
    EXPECT_EQ(coordinator->sendMessage(held.id).first.status, QueueItemStatus::Live);
    coordinator->clearLive();

    const QueueItem rejected = fromPhone("NOT FOR THE WALL");
    events->clear();
    EXPECT_EQ(coordinator->rejectMessage(rejected.id).status, QueueItemStatus::Held);
    EXPECT_EQ(stored(rejected.id).status, QueueItemStatus::Deleted);
    EXPECT_TRUE(events->contains("queue:item_deleted"));
    expectShowError([&] { coordinator->rejectMessage(rejected.id); }, 409,
                    "Only messages waiting for approval can be approved or rejected");
}

// A flagged word holds a phone message even with approval off, and the row says which.
TEST_F(CoordinatorFlow, AFlaggedWordHoldsAPhoneMessageWhateverTheSetting) {
    startShow();
    coordinator->updateSettings({{"flaggedWords", json::array({"beer", "wine"})}});
    const QueueItem flagged = fromPhone("Free Beer at table 5");
    EXPECT_EQ(flagged.status, QueueItemStatus::Held);
    EXPECT_EQ(flagged.flaggedWords, (std::vector<std::string>{"beer"}));
    const QueueItem clean = fromPhone("Cheers to the couple");
    EXPECT_EQ(clean.status, QueueItemStatus::Queued);
    EXPECT_TRUE(clean.flaggedWords.empty());
}

// Autoplay plays a queue of ten unattended, oldest first whatever the list's order, never a
// failed or a flagged one, and a hold stops the next one from being armed.
TEST_F(CoordinatorFlow, AutoplayPlaysTheQueueOldestFirstAndHolds) {
    startShow();
    coordinator->updateSettings({{"autoClearAfterMs", 30}, {"autoplayGapMs", 5}});
    std::vector<std::string> queued;
    for (int n = 1; n <= 10; ++n) {
        queued.push_back(rendered("MESSAGE " + std::to_string(n)).id);
    }
    const QueueItem failed = rendered("FAILED BEFORE");
    inside(coordinator).state().mutateStatus(failed.id, QueueItemStatus::Failed, "earlier");
    coordinator->updateSettings({{"flaggedWords", json::array({"beer"})}});
    const QueueItem flagged = coordinator->approveMessage(fromPhone("BEER FOR ALL").id);
    EXPECT_EQ(coordinator->snapshot().items.front().message, "BEER FOR ALL"); // newest first

    events->clear();
    coordinator->setAutoplay(true, std::nullopt);
    ASSERT_TRUE(eventually([&] { return wentLive().size() == queued.size(); }));
    ASSERT_TRUE(eventually([&] { return !coordinator->snapshot().activeItemId; }));
    EXPECT_EQ(wentLive(), queued);
    EXPECT_EQ(stored(failed.id).status, QueueItemStatus::Failed);
    EXPECT_EQ(stored(flagged.id).status, QueueItemStatus::Queued);
    EXPECT_FALSE(coordinator->autoplayStatus().nextItemId);

    const AutoplayStatus held = coordinator->setAutoplay(std::nullopt, true);
    EXPECT_TRUE(held.on);
    EXPECT_TRUE(held.held);
    const QueueItem later = rendered("AFTER THE SPEECH");
    EXPECT_FALSE(coordinator->autoplayStatus().nextItemId);
    EXPECT_EQ(stored(later.id).status, QueueItemStatus::Queued);
    EXPECT_TRUE(coordinator->config().autoplay);

    coordinator->setAutoplay(std::nullopt, false);
    ASSERT_TRUE(eventually([&] { return wentLive().size() == queued.size() + 1; }));
    EXPECT_EQ(wentLive().back(), later.id);
}

// A failed send holds autoplay with the failure's text and tries nothing again; a release
// forgets it.
TEST_F(CoordinatorFlow, AFailedSendStopsAutoplayWithItsText) {
    startShow();
    coordinator->updateSettings({{"autoplayGapMs", 0}});
    const QueueItem first = rendered("WILL FAIL");
    const QueueItem second = rendered("STAYS QUEUED");
    sim.setRouteStatus("connect", 502, "bad gateway");
    coordinator->setAutoplay(true, std::nullopt);
    ASSERT_TRUE(
        eventually([&] { return coordinator->autoplayStatus().stoppedBecause.has_value(); }));
    const AutoplayStatus stopped = coordinator->autoplayStatus();
    EXPECT_TRUE(stopped.held);
    EXPECT_FALSE(stopped.nextItemId);
    EXPECT_EQ(stopped.stoppedBecause, stored(first.id).lastError);
    EXPECT_EQ(stored(first.id).status, QueueItemStatus::Failed);
    EXPECT_EQ(stored(second.id).status, QueueItemStatus::Queued);
    EXPECT_TRUE(events->contains("autoplay:status"));

    sim.clearRouteFaults();
    const AutoplayStatus released = coordinator->setAutoplay(std::nullopt, false);
    EXPECT_FALSE(released.stoppedBecause);
    ASSERT_TRUE(eventually([&] { return stored(second.id).status == QueueItemStatus::Live; }));
    EXPECT_EQ(stored(first.id).status, QueueItemStatus::Failed);
}

// The test card goes onto both surfaces through a rotating pair and both are cleared after its
// time; the queue stays as it was, and a live message refuses it.
TEST_F(CoordinatorFlow, TheTestCardCyclesOnBothSurfacesAndLeavesTheQueueAlone) {
    AppCoordinator::Options chosen = options();
    chosen.testCardMs = 20;
    startShow(chosen);
    const QueueItem waiting = rendered("WAITING FOR DOORS");
    sim.clearRequests();
    coordinator->testTheWall();
    std::vector<std::string> opened;
    for (const auto& request : sim.requests("open")) {
        if (request.body.find("test-card") != std::string::npos) {
            opened.push_back(request.body); // the waiting message may be staged meanwhile
        }
    }
    ASSERT_EQ(opened.size(), 2u);
    std::sort(opened.begin(), opened.end());
    EXPECT_NE(opened[0].find("test-card-screen.png"), std::string::npos) << opened[0];
    EXPECT_NE(opened[1].find("test-card-wall.png"), std::string::npos) << opened[1];
    EXPECT_TRUE(std::filesystem::exists(coordinator->config().cardsDir + "/test-card-wall.png"));

    // Two connects put it up, two more (the clear clips) take it down.
    ASSERT_TRUE(eventually([&] { return sim.requests("connect").size() == 4; }));
    const auto connects = sim.requests("connect");
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_NE(connects[i].path.find("/clips/28/"), std::string::npos) << connects[i].path;
    }
    EXPECT_EQ(stored(waiting.id), waiting);
    EXPECT_FALSE(coordinator->snapshot().activeItemId);

    live("ON AIR");
    expectShowError([&] { coordinator->testTheWall(); }, 409, TEST_CARD_WHILE_LIVE);
}

} // namespace
} // namespace ambertide
