/*
 * Tests a pool that runs work under keys on a limited number of threads. Work of one key runs one
 * at a time, and a newer request replaces one still waiting; different keys run side by side. The
 * tests use latches to hold work at a known point, so the outcome does not depend on timing.
 * Everything the work captures by reference must outlive it, which is why the pool is drained or
 * stopped before a test ends.
 */
#include "core/concurrency.hpp"
#include "core/work_pool.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ambertide {
namespace {

// Spins without a time limit, so a condition that never comes true hangs the test instead of
// failing it.
template <typename Condition> void waitUntil(Condition condition) {
    while (!condition()) {
        std::this_thread::yield();
    }
}

TEST(KeyedWorkPool, ManyKeysShareAFewThreadsAndEveryKeyRuns) {
    KeyedWorkPool pool(3);
    std::latch release(1);
    std::atomic<int> ran = 0;
    std::atomic<int> atOnce = 0;
    std::atomic<int> mostAtOnce = 0;
    for (int i = 0; i < 200; ++i) {
        pool.submit("item-" + std::to_string(i), [&] {
            const int now = ++atOnce;
            // Raises the maximum without a lock: a failed exchange reloads `seen`, and the loop
            // ends once the value is stored or another thread has stored one at least as high.
            for (int seen = mostAtOnce;
                 now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {
            }
            release.wait();
            --atOnce;
            ++ran;
        });
    }
    EXPECT_EQ(pool.threadCount(), 3u);
    // The latch keeps every started item from finishing, so at most three of the 200 have left the
    // queue.
    EXPECT_GE(pool.waitingCount(), 197u);
    release.count_down();
    pool.waitAll();
    EXPECT_EQ(ran, 200);
    EXPECT_LE(mostAtOnce, 3);
    EXPECT_EQ(pool.threadCount(), 3u);
}

TEST(KeyedWorkPool, WorkOfOneKeyNeverOverlapsAndWorkAskedAgainBeforeItStartsRunsOnce) {
    KeyedWorkPool pool(4);
    std::latch started(1);
    std::latch release(1);
    std::mutex lock;
    std::vector<std::string> order;
    auto record = [&](const std::string& what) {
        std::lock_guard guard(lock);
        order.push_back(what);
    };
    pool.submit("item", [&] {
        record("first");
        started.count_down();
        release.wait();
    });
    // Makes sure the first work is running, not waiting; otherwise "older" would replace it.
    started.wait();
    // Both wait behind the running one; the newer replaces the older.
    pool.submit("item", [&] { record("older"); });
    pool.submit("item", [&] { record("newer"); });
    pool.submit("other", [&] { record("other"); });
    // Two entries means "other" ran while "item" was still held, so a busy key does not block the
    // rest.
    waitUntil([&] {
        std::lock_guard guard(lock);
        return order.size() == 2;
    });
    release.count_down();
    pool.wait("item");
    pool.waitAll();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "other", "newer"}));
}

TEST(KeyedWorkPool, AWaiterRunsWorkStillWaitingForAThreadItself) {
    KeyedWorkPool pool(1);
    std::latch release(1);
    pool.submit("busy", [&] { release.wait(); });
    std::thread::id ranOn;
    pool.submit("late", [&] { ranOn = std::this_thread::get_id(); });
    // The only thread is held by "busy", which is released further down, so this call would never
    // return if it merely waited for a thread.
    pool.wait("late");
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    release.count_down();
    pool.wait("busy");
    // Waiting for a key that was never submitted returns at once.
    pool.wait("never-asked");
}

TEST(KeyedWorkPool, StopDropsWaitingWorkCancelsRunningWorkAndRefusesMore) {
    KeyedWorkPool pool(2);
    std::latch running(2);
    std::atomic<int> cancelled = 0;
    std::atomic<int> dropped = 0;
    for (const char* key : {"a", "b"}) {
        pool.submit(key, [&] {
            running.count_down();
            // sleepFor returns false when the sleep is cut short by cancellation, so the count
            // shows that stop() reached both.
            if (!sleepFor(std::chrono::hours(24))) {
                ++cancelled;
            }
        });
    }
    // Both threads must be occupied first, or some of the fifty items below could start before the
    // stop.
    running.wait();
    for (int i = 0; i < 50; ++i) {
        pool.submit("waiting-" + std::to_string(i), [&] { ++dropped; });
    }
    pool.stop();
    // Read straight after stop(), so stop() has to wait for running work to end before it returns.
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(pool.submit("after", [&] { ++dropped; }));
    pool.wait("waiting-3");
    pool.waitAll();
    EXPECT_EQ(dropped, 0);
}

TEST(KeyedWorkPool, WorkHandedToAThreadRunsEvenWhenStopFollowsAtOnce) {
    std::atomic<bool> ran = false;
    {
        KeyedWorkPool pool(2);
        pool.submit("item", [&] { ran = true; });
        pool.stop();
    }
    EXPECT_TRUE(ran);
}

TEST(KeyedWorkPool, ThePoolMayGoFromItsOwnWork) {
    auto pool = std::make_shared<KeyedWorkPool>(1);
    std::atomic<bool> done = false;
    auto* raw = pool.get();
    // The work becomes the only owner, so reset() destroys the pool on the pool's own thread,
    // which must not try to join itself. `done` is set afterwards, so the callable has to stay
    // alive beyond the pool. The call goes through `raw` because `pool` is emptied by the move.
    raw->submit("last", [&, held = std::move(pool)]() mutable {
        held.reset();
        done = true;
    });
    waitUntil([&] { return done.load(); });
}

} // namespace
} // namespace ambertide
