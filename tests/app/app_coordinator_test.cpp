/*
 * Tests of the coordinator on a temporary data directory, with Resolume monitoring and the LAN
 * side switched off, and of its timers and error texts alone. They reach its store, state, jobs
 * and timers through inside(). Where threads take part, latches and atomic flags fix the order of
 * events, so no test depends on a guessed delay.
 */
#include "app/app_coordinator.hpp"
#include "coordinator_probe.hpp"
#include "core/errors.hpp"
#include "core/ids.hpp"
#include "test_support.hpp"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <latch>

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AppCoordinatorTest : public ::testing::Test {
protected:
    std::shared_ptr<AppCoordinator> build() {
        AppCoordinator::Options options;
        options.storageRoot = root;
        options.dbPath = (fs::path(root) / "sqlite" / "ambertide.db").string();
        options.monitorResolume = false;
        options.lanEnabled = false;
        options.lanPort = 0;
        return AppCoordinator::create(options);
    }

    // Declared before `root`, whose initializer uses it; members are initialized in this order.
    testing::TempDir dir;
    std::string root = dir.file("show root");
};

TEST_F(AppCoordinatorTest, BuildsOnAnEmptyRootWithPathOverrides) {
    auto coordinator = build();
    for (const char* sub : {"uploads", "processed", "thumbnails", "cards", "sqlite"}) {
        EXPECT_TRUE(fs::is_directory(fs::path(root) / sub)) << sub;
    }
    EXPECT_TRUE(fs::is_regular_file(fs::path(root) / "sqlite" / "ambertide.db"));
    EXPECT_EQ(coordinator->storage(), Storage::makeDirectories(root).directories());
    EXPECT_FALSE(coordinator->monitorResolume());
    EXPECT_EQ(coordinator->lanPortOverride(), 0);

    // The layout wins over whatever the database holds.
    inside(coordinator).store().updateConfig({{"wallLayer", 12}});
    // Read from the store itself and then from the snapshot, since both must give the folders of
    // the layout.
    AppConfig config = inside(coordinator).store().getConfig();
    EXPECT_EQ(config.uploadsDir, coordinator->storage().uploads);
    EXPECT_EQ(config.cardsDir, coordinator->storage().cards);
    EXPECT_EQ(coordinator->snapshot().config.cardsDir, coordinator->storage().cards);
    EXPECT_EQ(config.pin.size(), 4u);

    // A second build on the same root keeps the data.
    coordinator.reset();
    // The first coordinator was let go before this build, so the 12 has to come from the database
    // file.
    EXPECT_EQ(inside(build()).store().getConfig().wallLayer, 12);
}

TEST_F(AppCoordinatorTest, ConstructionFailsWithTheStoresError) {
    // A folder in the place of the database file makes opening it fail.
    fs::create_directories(fs::path(root) / "sqlite" / "ambertide.db");
    try {
        build();
        FAIL() << "expected the store to fail";
    } catch (const ShowError& error) {
        EXPECT_EQ(error.what(), "Could not open SQLite database at " +
                                    (fs::path(root) / "sqlite" / "ambertide.db").string());
    }
}

// The front ends get records as stored, and the files of an item's cards by their key.
TEST_F(AppCoordinatorTest, ItemsAreHandedOutAsStoredWithTheirCardFilesByKey) {
    auto coordinator = build();
    ShowState& state = inside(coordinator).state();
    QueueItem carded = state.createItem("4", "cards", std::nullopt, CardLayout::Auto);
    // Written straight to the store, past the state, which is refreshed before the snapshot is
    // read.
    inside(coordinator).store().setCardPaths(carded.id, {"0123456789abcdef", "/w.png", "/s.png"});
    const QueueItem plain = state.createItem("5", "plain", std::nullopt, CardLayout::Auto);
    state.refresh();

    for (const auto& item : coordinator->snapshot().items) {
        EXPECT_EQ(item, *inside(coordinator).store().getQueueItem(item.id));
        if (item.id == carded.id) {
            // The copy from createItem() is older than the card key, so the snapshot's record
            // replaces it.
            carded = item;
        }
    }
    ASSERT_EQ(carded.cardKey, "0123456789abcdef");
    const std::string cards = coordinator->storage().cards;
    // The names follow from the key and the cards folder; the "/w.png" and "/s.png" stored above
    // play no part.
    EXPECT_EQ(coordinator->itemCardFiles(carded),
              (ItemCardFiles{cards + "/card-0123456789abcdef-wall.png",
                             cards + "/card-0123456789abcdef-screen.png",
                             cards + "/card-0123456789abcdef-wall-thumb.png",
                             cards + "/card-0123456789abcdef-screen-thumb.png"}));
    EXPECT_EQ(coordinator->itemCardFiles(plain), std::nullopt);
}

// A job that ends late must not remove its successor's entry. The second put() takes the place of
// the first under the same item, so finishing the older number changes nothing and only the newer
// one empties the entry.
TEST_F(AppCoordinatorTest, FinishJobLeavesANewerJobInPlace) {
    auto coordinator = build();
    const std::int64_t older = jobIdCounter.next();
    const std::int64_t newer = jobIdCounter.next();
    EXPECT_EQ(newer, older + 1);

    auto job = [] { return std::make_shared<Task<void>>([] {}); };
    inside(coordinator).deliverJobs().put("item", {job(), older});
    inside(coordinator).deliverJobs().put("item", {job(), newer});
    coordinator->finishJob("item", older);
    ASSERT_TRUE(inside(coordinator).deliverJobs().current("item"));
    EXPECT_EQ(inside(coordinator).deliverJobs().current("item")->id, newer);
    coordinator->finishJob("item", newer);
    EXPECT_FALSE(inside(coordinator).deliverJobs().current("item"));
    // An item without a job is accepted silently.
    coordinator->finishJob("unknown", newer);
}

TEST_F(AppCoordinatorTest, JobsMayFinishThemselves) {
    auto coordinator = build();
    const std::int64_t number = jobIdCounter.next();
    // Holds the task back until its entry is in place; otherwise finishJob() could run before
    // put() and the entry would stay.
    std::latch registered(1);
    std::atomic<bool> finished = false;
    // The coordinator holds the task through its jobs, so a shared pointer in the task would keep
    // both alive in a circle.
    auto task = std::make_shared<Task<void>>([&, weak = std::weak_ptr(coordinator)] {
        registered.wait();
        // The task removes its own entry while it runs. Waiting there for the task to end would
        // never return, and `finished` would stay false.
        weak.lock()->finishJob("item", number);
        finished = true;
    });
    inside(coordinator).deliverJobs().put("item", {std::move(task), number});
    registered.count_down();
    while (!finished) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(inside(coordinator).deliverJobs().current("item"));
}

TEST_F(AppCoordinatorTest, ShutdownCancelsExpiryTimersWithoutWaitingAndClosesTheStore) {
    auto coordinator = build();
    std::atomic<bool> cleared = false;
    std::atomic<bool> sleeping = false;
    inside(coordinator).expiryTimers().start("live", [&](std::uint64_t) {
        sleeping = true;
        // sleepFor() gives true only after the full time; a cancelled sleep gives false and leaves
        // `cleared` alone.
        if (sleepFor(10min)) {
            cleared = true;
        }
    });
    // Shutdown has to meet a timer that is already asleep, not one that has yet to start.
    while (!sleeping) {
        std::this_thread::yield();
    }

    coordinator->shutdownSync();
    EXPECT_FALSE(inside(coordinator).expiryTimers().pending("live"));
    try {
        // The id is new and matches no item, but the closed store has to refuse before that
        // matters.
        inside(coordinator).store().getQueueItem(newUUID());
        FAIL() << "expected the closed store to refuse";
    } catch (const ShowError& error) {
        EXPECT_STREQ(error.what(), "SQLite store is closed");
    }
    // Dropped while the flags that the timer's callback refers to still exist.
    coordinator.reset();
    EXPECT_FALSE(cleared);
}

TEST(ExpiryTimers, ARescheduledItemKeepsOneTimerAndTheReplacedOneDoesNothing) {
    ExpiryTimers timers;
    std::atomic<bool> firstCleared = false;
    std::atomic<bool> firstEnded = false;
    std::atomic<bool> firstSleeping = false;
    timers.start("live", [&](std::uint64_t) {
        firstSleeping = true;
        firstCleared = sleepFor(10min);
        firstEnded = true;
    });
    // The first timer must be asleep before it is replaced, so that the replacement has a sleep to
    // cut short.
    while (!firstSleeping) {
        std::this_thread::yield();
    }
    std::latch secondRan(1);
    std::atomic<std::uint64_t> secondNumber = 0;
    timers.start("live", [&](std::uint64_t number) {
        secondNumber = number;
        secondRan.count_down();
    });
    secondRan.wait();
    // `firstEnded` is set after `firstCleared`, so once it is true the result of the sleep is
    // final.
    while (!firstEnded) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(firstCleared);
    // The callback has run, yet the entry stays until finish() is called with its number.
    EXPECT_TRUE(timers.pending("live"));
    // Only the current timer's own number takes its entry away.
    EXPECT_EQ(timers.finish("live", secondNumber - 1), nullptr);
    EXPECT_TRUE(timers.pending("live"));
    // finish() hands back the entry it removes, and null when the number does not match. After
    // that cancel() finds nothing and returns false.
    EXPECT_NE(timers.finish("live", secondNumber), nullptr);
    EXPECT_FALSE(timers.pending("live"));
    EXPECT_FALSE(timers.cancel("live"));
}

TEST(Describe, UsesTheErrorsOwnMessage) {
    // `auto` keeps the error's own type, so the exception pointer holds exactly what was passed
    // in.
    auto text = [](auto error) { return AppCoordinator::describe(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(ShowError::notFound("Item not found")), "Item not found");
    EXPECT_EQ(text(ConfigValidationError::badColor()), "Use a #RRGGBB color");
    EXPECT_EQ(text(PhotoMissingError()),
              "The photo for this message is missing. Remove it or upload it again.");
    // An int has no message to take, which leads to the general text.
    EXPECT_EQ(text(42), "Unknown error");
}

} // namespace
} // namespace ambertide
