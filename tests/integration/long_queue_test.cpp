// A show restarted with a long queue (after a long night, or a crash): the rows are seeded
// straight into the store, as the night left them, with no cards drawn yet.

#include "coordinator_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

namespace ambertide {
namespace {

using testing::eventually;

constexpr int QUEUED = 3000;

// The threads of this process, as the kernel counts them, but for Qt's shared pool: image
// scaling starts up to one of those per core and keeps it a while, however long the queue.
int threadsNow() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "Thread (pooled)" ? 0 : 1;
    }
    return count;
}

class LongQueue : public testing::CoordinatorFixture {
protected:
    // `count` queued rows, one second apart, the newest last.
    void seed(const std::string& dbPath, int count) {
        // The store lays out its tables first.
        { SQLiteStore layout(dbPath); }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        const std::string sql =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(count) +
            ") INSERT INTO queue_items (id, table_number, message, status, layout, created_at, "
            "updated_at) SELECT printf('item-%05d', i), 'T', 'NIGHT ' || i, 'queued', 'auto', "
            "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-12-31 18:00:00', '+' || i || ' seconds'), "
            "'2026-12-31T18:00:00.000Z' FROM n";
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
};

TEST_F(LongQueue, ARestartLoadsOnlyTheNextItemsOnAFewThreadsAndStopsWithoutDrawingTheRest) {
    const auto chosen = options();
    seed(chosen.dbPath, QUEUED);
    const int threadsBefore = threadsNow();
    startShow(chosen);
    ASSERT_EQ(inside(coordinator).state().snapshot().items.size(), std::size_t{QUEUED});

    // The next ones in send order (newest first) are staged, and no other.
    const std::size_t pairs = inside(coordinator).show().stagingPairs();
    ASSERT_GT(pairs, 0u);
    const auto next = inside(coordinator).state().nextWaiting(pairs);
    ASSERT_EQ(next.front(), "item-03000");
    ASSERT_TRUE(
        eventually([&] { return inside(coordinator).show().stagedFor(next.front()).has_value(); }));
    std::size_t staged = 0;
    for (const auto& item : inside(coordinator).state().snapshot().items) {
        if (inside(coordinator).show().stagedFor(item.id)) {
            ++staged;
            EXPECT_NE(std::find(next.begin(), next.end(), item.id), next.end()) << item.id;
        }
    }
    EXPECT_LE(staged, pairs);

    // A few threads however long the queue: the renders' and the stages' pools, the poll and
    // the stand-in's.
    EXPECT_LE(inside(coordinator).deliverJobs().threadCount(), JobRegistry::WORKERS);
    EXPECT_LT(threadsNow() - threadsBefore, 40);

    // Sending an item far down the queue does not wait for the renders ahead of it.
    const std::string last = "item-00001";
    const auto [sent, timings] = coordinator->sendMessage(last);
    EXPECT_EQ(sent.status, QueueItemStatus::Live);

    // The stop drops the renders not begun; they are drawn at the next start.
    coordinator->shutdownSync();
    SQLiteStore reopened(chosen.dbPath);
    int drawn = 0;
    for (const auto& item : reopened.listQueueItems(QueueOrdering::Newest)) {
        drawn += item.cardKey ? 1 : 0;
    }
    EXPECT_LT(drawn, QUEUED / 2);
    EXPECT_TRUE(reopened.getQueueItem(next.front())->cardKey);
    EXPECT_TRUE(reopened.getQueueItem(last)->cardKey);
    coordinator.reset();
}

} // namespace
} // namespace ambertide
