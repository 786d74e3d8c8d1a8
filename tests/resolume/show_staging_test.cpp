// Pre-staging into rotating slots, against the stand-in.

#include "show_test_support.hpp"

#include <gmock/gmock.h>

namespace ambertide {
namespace {

using testing::ShowFixture;
using testing::waitFor;

// The fixture maps three rotating clips, 1 to 3, on layer 1 for the wall and layer 2 for the
// screen. A staged offset n therefore stands for a pair, clip 1 + n on both layers. Most tests
// call connect() first, because a job run before a successful poll stages nothing.
class ShowStaging : public ShowFixture {
protected:
    // Stages the item and waits for its job.
    void stage(const std::string& id) {
        controller->scheduleStage(id);
        // The wait ends for a job that failed as well as for one that succeeded, so each test has
        // to check the outcome itself.
        controller->waitForStaging(id);
    }
};

TEST_F(ShowStaging, BothCardsAreLoadedIntoTheFirstFreePair) {
    connect();
    auto item = createItem();
    stage(item.id);
    auto staged = controller->stagedFor(item.id);
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged->offset, 0);
    // Asking for the cards again gives the same key and paths the job used, since both depend only
    // on the item id and any key set for it.
    auto cards = recorder->cardsFor(item);
    EXPECT_EQ(staged->key, cards.key);
    EXPECT_EQ(slotFile(1, 1), cards.wall);
    EXPECT_EQ(slotFile(2, 1), cards.screen);
    // The list also holds the opens of the two clear clips from connect(), so the content type is
    // checked for those too.
    for (const auto& open : sim.requests("open")) {
        EXPECT_EQ(open.contentType, "text/plain");
    }

    // A second item gets the next pair; nothing is triggered.
    auto second = createItem("SECOND");
    stage(second.id);
    ASSERT_TRUE(controller->stagedFor(second.id));
    EXPECT_EQ(controller->stagedFor(second.id)->offset, 1);
    EXPECT_TRUE(sim.requests("connect").size() == 2u); // the clear clips at validation
    // A job that fails logs a line starting with this text, so an empty result means neither job
    // failed.
    EXPECT_TRUE(loggedStartingWith("Pre-staging").empty());
}

TEST_F(ShowStaging, JobsOfOneItemRunOneAfterTheOther) {
    connect();
    auto item = createItem();
    // The delay keeps the first job busy with its opens while the second is scheduled. Without it
    // the first might be done before the two could overlap.
    sim.setRouteLatency("open", std::chrono::milliseconds(60));
    // Validation in connect() opened the clear card once per layer. Left in the list, those two
    // would make the count below 4 instead of 2.
    sim.clearRequests();
    controller->scheduleStage(item.id);
    controller->scheduleStage(item.id);
    controller->waitForStaging(item.id);
    // The second job found the same cards in place and asked Resolume nothing.
    EXPECT_EQ(sim.requests("open").size(), 2u);
    EXPECT_EQ(controller->stagedFor(item.id)->offset, 0);
}

TEST_F(ShowStaging, NewCardsAreStagedAgainAtTheSameOffset) {
    connect();
    auto first = createItem();
    auto item = createItem("CHANGING");
    // This item takes offset 0, so the changing item starts at offset 1. Finding it at 1 again
    // then shows that its own pair was reused, not that the first pair was picked.
    stage(first.id);
    stage(item.id);
    ASSERT_EQ(controller->stagedFor(item.id)->offset, 1);
    // A new key changes the card file names, which makes the entry staged under the old key out of
    // date.
    setCardKey(item.id, "00000000000000aa");
    stage(item.id);
    auto staged = controller->stagedFor(item.id);
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged->key, "00000000000000aa");
    EXPECT_EQ(staged->offset, 1);
    // Offset 1 is clip 2, as the rotating slots start at clip 1.
    EXPECT_EQ(slotFile(1, 2), cardsPath("card-00000000000000aa-wall.png"));
}

TEST_F(ShowStaging, NothingIsStagedForItemsThatCannotBeSent) {
    connect();
    struct Case {
        const char* name;
        std::function<void(const QueueItem&)> make;
    };
    // Each entry moves an item that is already staged into a state in which a further job must
    // drop its entry.
    const std::vector<Case> cases{
        {"canceled",
         [&](const QueueItem& item) {
             state->mutateStatus(item.id, QueueItemStatus::Canceled, std::nullopt);
         }},
        {"deleted",
         [&](const QueueItem& item) {
             state->mutateStatus(item.id, QueueItemStatus::Deleted, std::nullopt);
         }},
        {"live",
         [&](const QueueItem& item) {
             db->markLive(item.id, 2, 3, 3, "2030-01-01T00:00:00.000Z");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = createItem(c.name);
        stage(item.id);
        // The item has to be staged first, or the missing entry further down would prove nothing
        // about the change of state.
        ASSERT_TRUE(controller->stagedFor(item.id));
        c.make(item);
        sim.clearRequests();
        // With the old key a job could find its cards in place and open nothing whatever the
        // item's state. The new key leaves the state as the reason for the absence of opens.
        setCardKey(item.id, "00000000000000bb");
        stage(item.id);
        EXPECT_FALSE(controller->stagedFor(item.id));
        EXPECT_TRUE(sim.requests("open").empty());
    }
    // An unknown id is no error: the wait returns, nothing is staged and no failure is logged.
    controller->scheduleStage("no-such-item");
    controller->waitForStaging("no-such-item");
    EXPECT_FALSE(controller->stagedFor("no-such-item"));
    EXPECT_TRUE(loggedStartingWith("Pre-staging").empty());
}

TEST_F(ShowStaging, NothingIsStagedUnlessValidatedAndConnected) {
    auto item = createItem();
    stage(item.id); // before any poll
    // The failing layer route stops the poll before it connects, so the second job meets a
    // controller that has polled but is not validated.
    sim.setRouteStatus("layer", 500);
    controller->pollOnce(); // fails: unreachable
    stage(item.id);
    EXPECT_FALSE(controller->stagedFor(item.id));
    // This covers the clear card too: the failed poll didn't get as far as loading it.
    EXPECT_TRUE(sim.requests("open").empty());
    EXPECT_TRUE(loggedStartingWith("Pre-staging").empty());
}

TEST_F(ShowStaging, AFileThatNeverLoadsFailsAfterTheDeadline) {
    connect();
    auto item = createItem();
    // Switched on after connect(), so that the opens made by validation come before it.
    sim.setOpenNeverLoads(true);
    stage(item.id);
    EXPECT_FALSE(controller->stagedFor(item.id));
    auto lines = loggedStartingWith("Pre-staging " + item.id.substr(0, 8) + " failed: ");
    ASSERT_EQ(lines.size(), 1u);
    // Either card may be the one reported, so both texts are accepted. Clip 1 on each layer is the
    // pair at offset 0.
    EXPECT_THAT(
        lines[0],
        ::testing::AnyOf(
            ::testing::EndsWith("Resolume didn't load the wall card into layer 1 clip 1."),
            ::testing::EndsWith("Resolume didn't load the screen card into layer 2 clip 1.")));
    // The offset it was given is free again.
    EXPECT_TRUE(controller->slots().reserveOffsets(std::nullopt).empty());
}

TEST_F(ShowStaging, ASlowLoadWithinTheDeadlineCompletes) {
    auto options = simOptions();
    options.loadDelayMs = 2500;
    ResolumeSim slow(options);
    slow.start();
    changeConfig([&](AppConfig& c) { c.resolumeRestPort = slow.port(); });
    connect();
    auto item = createItem();
    stage(item.id);
    EXPECT_TRUE(controller->stagedFor(item.id));
    EXPECT_TRUE(loggedStartingWith("Pre-staging").empty());
}

TEST_F(ShowStaging, StoreFailuresAreLoggedAndRestagingSchedulesNothing) {
    connect();
    auto item = createItem();
    // Closed after the item was created, so the job has a real id but can't complete. The failure
    // ends as one log line and doesn't escape from the wait.
    store->close();
    stage(item.id);
    EXPECT_FALSE(controller->stagedFor(item.id));
    EXPECT_EQ(loggedStartingWith("Pre-staging " + item.id.substr(0, 8) + " failed: ").size(), 1u);

    // A fresh validation lists nothing from a closed store and so stages nothing.
    sim.loadNewComposition();
    // Only the requests of the coming poll are left for the loop below, which would otherwise see
    // earlier ones too.
    sim.clearRequests();
    controller->pollOnce();
    EXPECT_EQ(controller->status().resolume, ResolumeState::Connected);
    controller->waitForStaging(item.id);
    // Still the one line from the first job, so the new validation added no failure.
    EXPECT_EQ(loggedStartingWith("Pre-staging").size(), 1u);
    for (const auto& open : sim.requests("open")) {
        EXPECT_THAT(open.body, ::testing::EndsWith("ambertide-clear.png"));
    }
}

TEST_F(ShowStaging, ForgottenAndInvalidatedEntriesAreDropped) {
    connect();
    auto item = createItem();
    auto other = createItem("OTHER");
    stage(item.id);
    stage(other.id);
    // Forgetting comes before invalidating, so that the surviving second entry shows that only the
    // named item is dropped. Invalidating then drops that one as well.
    controller->forgetStaged(item.id);
    EXPECT_FALSE(controller->stagedFor(item.id));
    EXPECT_TRUE(controller->stagedFor(other.id));
    controller->invalidate();
    EXPECT_FALSE(controller->stagedFor(other.id));
    // Invalidated: jobs stage nothing until a poll validates again.
    stage(item.id);
    EXPECT_FALSE(controller->stagedFor(item.id));
}

TEST_F(ShowStaging, ConcurrentJobsNeverShareAPair) {
    connect();
    sim.setRouteLatency("open", std::chrono::milliseconds(30));
    std::vector<QueueItem> items{createItem("A"), createItem("B"), createItem("C")};
    // All three are scheduled before the first wait. With each open delayed by 30 ms, their jobs
    // have the chance to compete for the same free pair.
    for (const auto& item : items) {
        controller->scheduleStage(item.id);
    }
    // A set keeps equal offsets once, so two items sharing a pair would leave fewer than the three
    // values expected. Three items use up all of the offsets 0 to 2.
    std::set<std::int64_t> offsets;
    for (const auto& item : items) {
        controller->waitForStaging(item.id);
        auto staged = controller->stagedFor(item.id);
        ASSERT_TRUE(staged) << item.message;
        offsets.insert(staged->offset);
        auto cards = recorder->cardsFor(item);
        // The files are checked as well as the offsets: at offset 2, clip 3 of both layers must
        // hold this item's cards and not those of another job.
        EXPECT_EQ(slotFile(1, 1 + static_cast<int>(staged->offset)), cards.wall);
        EXPECT_EQ(slotFile(2, 1 + static_cast<int>(staged->offset)), cards.screen);
    }
    EXPECT_EQ(offsets, (std::set<std::int64_t>{0, 1, 2}));
}

} // namespace
} // namespace ambertide
