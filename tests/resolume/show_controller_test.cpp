// The controller's frame: construction, log lines, the show database, the mapping helpers and
// the choice of rotating offsets.

#include "show_test_support.hpp"

#include <gmock/gmock.h>

namespace ambertide {
namespace {

using testing::ShowFixture;

class ShowControllerFrame : public ShowFixture {};

TEST_F(ShowControllerFrame, ConstructionSendsNothingAndPublishesNothing) {
    auto fresh = makeController(rest);
    // The constructor must stay passive: requests and status reports begin with the first poll or
    // action, so a controller can be built before Resolume is running.
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(statuses().empty());
    EXPECT_EQ(fresh->status(), ServerStatus::initial());
}

TEST_F(ShowControllerFrame, LogLinesGoToTheCallbackOrToStandardError) {
    // Logged through a failing poll: the first line of an outage.
    sim.refuseConnections();
    controller->pollOnce();
    auto lines = loggedStartingWith("Unreachable: ");
    ASSERT_EQ(lines.size(), 1u);
    // The callback gets the bare text; the line ending is added just on the standard error path
    // checked below.
    EXPECT_FALSE(lines[0].ends_with("\n"));

    // No log callback is set here, which is what sends the lines to standard error.
    ShowControllerOptions bare;
    bare.db = db;
    bare.getCardsDir = [this] { return config().cardsDir; };
    bare.getConfig = [this] { return config(); };
    bare.onStatus = [](const ServerStatus&) {};
    auto quiet = std::make_shared<ShowController>(rest, bare);
    ::testing::internal::CaptureStderr();
    quiet->pollOnce();
    std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(written, ::testing::StartsWith("[RESOLUME] Unreachable: Resolume webserver"));
    EXPECT_TRUE(written.ends_with(")\n")) << written;
}

TEST_F(ShowControllerFrame, TheShowDatabaseForwardsAndAnnounces) {
    std::vector<std::string> events;
    std::mutex eventsLock;
    state->bus().subscribe([&](const ShowEvent& event) {
        std::lock_guard guard(eventsLock);
        events.push_back(event.name);
    });
    auto item = createItem();
    auto other = createItem("OTHER");
    // Drops what creating the two items announced, so that the list compared below holds just the
    // events from here on.
    events.clear();

    auto live = db->markLive(item.id, 2, 3, 3, "2030-01-01T00:00:00.000Z");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->status, QueueItemStatus::Live);
    // The second argument of markLive is the one that becomes activeSlot; the two 3s after it
    // differ from it on purpose of the check.
    EXPECT_EQ(live->activeSlot, 2);
    EXPECT_EQ(db->getLiveItem()->id, item.id);
    EXPECT_EQ(state->snapshot().activeItemId, item.id);

    db->markFailed(other.id, "Send interrupted: x. Tap Retry.");
    EXPECT_EQ(db->getQueueItem(other.id)->status, QueueItemStatus::Failed);
    EXPECT_EQ(db->getQueueItem(other.id)->lastError, "Send interrupted: x. Tap Retry.");
    {
        std::lock_guard guard(eventsLock);
        // The exact order matters: going live announces the item first and the full state after
        // it, and the later failure adds one more full state.
        EXPECT_EQ(events, (std::vector<std::string>{"queue:item_live", "queue:full_state",
                                                    "queue:full_state"}));
    }

    // Neither markLive nor markFailed moves the rotation; the last offset stays absent until it is
    // set explicitly.
    EXPECT_EQ(db->getLastSlotOffset(), std::nullopt);
    db->setLastSlotOffset(7);
    EXPECT_EQ(db->getLastSlotOffset(), 7);
    store->setCardPaths(other.id, {"0123456789abcdef", "w", "s"});
    EXPECT_EQ(db->findItemIdByCardKey("0123456789abcdef"), other.id);
    EXPECT_EQ(db->findItemIdByCardKey("fedcba9876543210"), std::nullopt);
    EXPECT_EQ(db->listQueueItems(QueueOrdering::Oldest).size(), 2u);
}

TEST(ShowMapping, PathComparisons) {
    struct Case {
        std::optional<std::string> a;
        std::string b;
        bool same;
        bool inside; // a in directory b
    };
    // Paths are compared after normalising, so ".", "..", doubled and trailing slashes make no
    // difference. Being inside means directly inside: a file in /cards/sub is not in /cards, and
    // neither is /cardsx/x.png, which a plain prefix test would accept. An empty or absent path
    // matches nothing, not even another empty one.
    const std::vector<Case> cases{
        {"/cards/x.png", "/cards/x.png", true, false},
        {"/cards/./x.png", "/cards//x.png/", true, false},
        {"/cards/sub/../x.png", "/cards/x.png", true, false},
        {"/cards/x.png", "/cards", false, true},
        {"/cards/x.png", "/cards/", false, true},
        {"/cards//x.png", "/a/../cards", false, true},
        {"/cards/sub/x.png", "/cards", false, false},
        {"/cardsx/x.png", "/cards", false, false},
        {"/cards", "/cards", true, false},
        {"", "", false, false},
        {std::nullopt, "/cards", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.value_or("(absent)") + " | " + c.b);
        EXPECT_EQ(samePath(c.a, c.b), c.same);
        EXPECT_EQ(inDir(c.a, c.b), c.inside);
    }
    // The second argument may be absent or empty too, with the same result.
    EXPECT_FALSE(samePath(std::string("/x"), std::nullopt));
    EXPECT_FALSE(samePath(std::string("/x"), std::string()));
}

TEST_F(ShowControllerFrame, OffsetsRotateAfterTheLastOneAndSkipReservedOnes) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> last;
        std::vector<std::int64_t> heldByOthers; // handed to other items first
        std::optional<std::int64_t> expected;
    };
    std::vector<std::int64_t> all(15);
    std::iota(all.begin(), all.end(), 0);
    // The row without a last offset has to come first: the cases share one database, and nothing
    // in the loop clears an offset once it is stored.
    const std::vector<Case> cases{
        {"no last offset", std::nullopt, {}, 0}, {"after the last one", 3, {}, 4},
        {"wraps after the end", 14, {}, 0},      {"skips reserved offsets", 3, {4, 5}, 6},
        {"all reserved", 3, all, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reservations live in the controller's slots, so a fresh controller keeps the offsets
        // held in one case out of the next.
        auto fresh = makeController(rest);
        if (c.last) {
            db->setLastSlotOffset(*c.last);
        }
        // Offsets handed out stay reserved until released, so the others hold theirs.
        for (auto offset : c.heldByOthers) {
            // Steers the rotation to the wanted offset by storing its predecessor among the 15.
            // For 4 that is 3; for 0 it is 14, from which the rotation wraps.
            db->setLastSlotOffset(offset == 0 ? 14 : offset - 1);
            auto held = fresh->slots().allocateOffset("other-" + std::to_string(offset), 15);
            ASSERT_TRUE(held);
            ASSERT_EQ(held->offset, offset);
        }
        if (c.last) {
            // The loop above has overwritten the last offset, so the case's own value is put back.
            // With 3 stored and 4 and 5 held, the search goes on to 6; with all 15 held it finds
            // nothing.
            db->setLastSlotOffset(*c.last);
        }
        auto got = fresh->slots().allocateOffset("item", 15);
        EXPECT_EQ(got ? std::optional(got->offset) : std::nullopt, c.expected);
        if (got) {
            // Releasing goes by the owner recorded in the allocation, and frees the offset at
            // once.
            fresh->slots().releaseOffset(got->owner);
            EXPECT_FALSE(fresh->slots().reserveOffsets(std::nullopt).contains(got->offset));
        }
    }
}

TEST_F(ShowControllerFrame, TheLiveItemsSlotIsReserved) {
    auto live = createItem();
    ASSERT_TRUE(db->markLive(live.id, 4, 5, 5, "2030-01-01T00:00:00.000Z"));
    // After 3 the rotation would reach 4, but the live item is playing there, so the new item gets
    // 5.
    db->setLastSlotOffset(3);
    auto got = controller->slots().allocateOffset(createItem().id, 15);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->offset, 5);
    // Both kinds of reservation appear together: 4 from the live item in the database, 5 from the
    // allocation that has not been released.
    EXPECT_EQ(controller->slots().reserveOffsets(std::nullopt), (std::set<std::int64_t>{4, 5}));
}

} // namespace
} // namespace ambertide
