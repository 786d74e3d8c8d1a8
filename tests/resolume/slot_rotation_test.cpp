// The rotating pairs: the choice of an offset, and the bookkeeping of staged and held pairs over a
// real store.

#include "resolume/slot_rotation.hpp"
#include "state/show_state.hpp"
#include "store/sqlite_store.hpp"
#include "test_support.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

// The offsets 0 to count - 1, used to mark a whole rotation as taken.
std::set<std::int64_t> allOf(std::int64_t count) {
    std::set<std::int64_t> all;
    for (std::int64_t offset = 0; offset < count; ++offset) {
        all.insert(offset);
    }
    return all;
}

// The item's own pair wins if it is below the count and not reserved. Otherwise the search starts
// one past the last offset, wraps at the count and skips reserved and staged pairs. Displacing
// allows a staged pair once no free one is found, but never a reserved one.
TEST(SlotChoice, RotatesAfterTheLastOffsetAndKeepsAnItemsOwnPair) {
    struct Case {
        const char* name;
        // The offset handed out most recently; empty before the first allocation.
        std::optional<std::int64_t> last;
        std::int64_t count;
        std::set<std::int64_t> reserved;
        std::set<std::int64_t> staged; // for other items
        std::optional<std::int64_t> own;
        bool displacing;
        std::optional<std::int64_t> expected;
    };
    const auto none = std::nullopt;
    // Two rows traced: with last 13 of 15, offset 14 is reserved and 0 is staged, so the search
    // wraps on to 1. With last 3 of 3, the old offset is out of range and the search starts at 0,
    // which is reserved; 1 and 2 are staged, so displacing takes 1. An out-of-range last offset
    // restarts at 0 and is not reduced modulo the count: 20 of 15 gives 0, not 6.
    const std::vector<Case> cases{
        // name, last, count, reserved, staged, own, displacing, expected
        {"no last offset", none, 15, {}, {}, none, false, 0},
        {"after the last one", 3, 15, {}, {}, none, false, 4},
        {"wraps after the end", 14, 15, {}, {}, none, false, 0},
        {"a last offset past a shrunk count starts again", 20, 15, {}, {}, none, false, 0},
        {"a negative last offset starts at 0", -1, 15, {}, {}, none, false, 0},
        {"two pairs alternate", 0, 2, {}, {}, none, false, 1},
        {"two pairs alternate back", 1, 2, {}, {}, none, false, 0},
        {"one pair is always 0", 0, 1, {}, {}, none, false, 0},
        {"skips reserved offsets", 3, 15, {4, 5}, {}, none, false, 6},
        {"skips other items' staged pairs", 3, 15, {}, {4}, none, false, 5},
        {"skips across the end", 13, 15, {14}, {0}, none, false, 1},
        {"all reserved", 3, 15, allOf(15), {}, none, false, none},
        {"all staged for others", 3, 15, {}, allOf(15), none, false, none},
        {"the item keeps its own pair", 3, 15, {}, {4}, 9, false, 9},
        {"its own pair reserved meanwhile", 3, 15, {9}, {}, 9, false, 4},
        {"its own pair past a shrunk count", 3, 5, {}, {}, 9, false, 4},
        {"displacing prefers a free pair", 3, 15, {}, {4}, none, true, 5},
        {"displacing takes a staged pair when none is free", 3, 15, {}, allOf(15), none, true, 4},
        {"displacing skips reserved pairs", 3, 3, {0}, {1, 2}, none, true, 1},
        {"displacing never takes a reserved pair", 3, 15, allOf(15), {}, none, true, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            chooseOffset(c.last, c.count, SlotsInUse{c.reserved, c.staged, c.own}, c.displacing),
            c.expected);
    }
}

class SlotRotationOverStore : public ::testing::Test {
protected:
    // The initialisers build on one another, so the members must stay declared in this order:
    // directory, store, state, database.
    SlotRotationOverStore()
        : store(std::make_shared<SQLiteStore>(dir.file("ambertide.db"))),
          state(std::make_shared<ShowState>(store)),
          db(std::make_shared<StateShowDatabase>(store, state)) {}

    std::string createItem(const std::string& message) {
        return state->createItem("T1", message, std::nullopt, CardLayout::Auto).id;
    }
    // Allocates for the item and records its cards there, as a staging job does.
    static std::int64_t stage(SlotRotation& rotation, const std::string& id,
                              const std::string& key) {
        auto allocation = rotation.allocateOffset(id, COUNT);
        EXPECT_TRUE(allocation);
        // Recording turns the allocation into a staged pair, which a displacing allocation may
        // take; until then it is reserved and nobody else gets it.
        rotation.recordStaged(id, key, *allocation);
        return allocation->offset;
    }

    // Three pairs, so three staged items fill the rotation.
    static constexpr std::int64_t COUNT = 3;
    testing::TempDir dir;
    std::shared_ptr<SQLiteStore> store;
    std::shared_ptr<ShowState> state;
    std::shared_ptr<StateShowDatabase> db;
};

TEST_F(SlotRotationOverStore, OnlyADisplacingAllocationTakesAnotherItemsStagedPair) {
    SlotRotation rotation(db);
    auto one = createItem("ONE");
    auto two = createItem("TWO");
    auto three = createItem("THREE");
    ASSERT_EQ(stage(rotation, one, "k1"), 0);
    ASSERT_EQ(stage(rotation, two, "k2"), 1);
    ASSERT_EQ(stage(rotation, three, "k3"), 2);

    auto sent = createItem("SENT");
    // All three pairs are staged for others, so a plain allocation is refused, and the loop below
    // checks that the refusal cost nobody a pair.
    EXPECT_FALSE(rotation.allocateOffset(sent, COUNT));
    for (const auto& id : {one, two, three}) {
        EXPECT_TRUE(rotation.stagedFor(id)) << "a refused allocation displaced a pair";
    }
    // The last offset was 2, so the search wraps to 0. Nothing is free, and 0 is the first staged
    // pair it meets: ONE loses its cards while TWO and THREE keep theirs.
    auto taken = rotation.allocateOffset(sent, COUNT, true);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->offset, 0);
    EXPECT_FALSE(rotation.stagedFor(one));
    EXPECT_EQ(rotation.stagedFor(two), (SlotRotation::Staged{1, "k2"}));
    EXPECT_EQ(rotation.stagedFor(three), (SlotRotation::Staged{2, "k3"}));
    // The displaced item is loaded again once a pair is free, not into the held one.
    EXPECT_FALSE(rotation.allocateOffset(one, COUNT));
    // An allocation is given back by its owner token, not by item id. Only then is offset 0 free
    // again for ONE.
    rotation.releaseOffset(taken->owner);
    EXPECT_EQ(rotation.allocateOffset(one, COUNT)->offset, 0);
}

// Between reading a staged pair and holding it, other work may change the pair. holdStaged
// therefore takes what was read and succeeds only if that is still current.
TEST_F(SlotRotationOverStore, AStagedPairIsHeldOnlyAsItWasRead) {
    struct Case {
        const char* name;
        // Runs between the read and the hold, standing in for another thread's work.
        std::function<void(SlotRotation&, const std::string& id)> meanwhile;
        bool held;
    };
    // Staging again changes the key, so the earlier reading no longer matches whichever offset is
    // chosen. In the last case the job has only allocated: that alone withdraws the old staged
    // pair, because its cards are about to be replaced.
    const std::vector<Case> cases{
        {"unchanged", [](SlotRotation&, const std::string&) {}, true},
        {"forgotten", [](SlotRotation& slots, const std::string& id) { slots.forgetStaged(id); },
         false},
        {"invalidated", [](SlotRotation& slots, const std::string&) { slots.forgetAll(); }, false},
        {"staged again with new cards",
         [](SlotRotation& slots, const std::string& id) { stage(slots, id, "new"); }, false},
        {"being staged again by its own job",
         [](SlotRotation& slots, const std::string& id) { slots.allocateOffset(id, COUNT); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlotRotation rotation(db);
        auto id = createItem(c.name);
        stage(rotation, id, "key");
        auto read = rotation.stagedFor(id);
        ASSERT_TRUE(read);
        c.meanwhile(rotation, id);
        auto hold = rotation.holdStaged(id, *read);
        EXPECT_EQ(hold.has_value(), c.held);
        if (hold) {
            // Held: no other item is given the pair, not even by displacing after an
            // invalidation.
            EXPECT_EQ(hold->offset, read->offset);
            // Forgetting drops staged pairs but must leave holds in place. The two other items
            // then have the two remaining offsets of the three to share.
            rotation.forgetAll();
            for (const char* other : {"OTHER", "ANOTHER"}) {
                auto allocation = rotation.allocateOffset(createItem(other), COUNT, true);
                ASSERT_TRUE(allocation);
                EXPECT_NE(allocation->offset, read->offset);
            }
        }
    }
}

} // namespace
} // namespace ambertide
