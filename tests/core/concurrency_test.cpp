#include "core/concurrency.hpp"
#include "core/errors.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <string>

namespace ambertide {
namespace {

using namespace std::chrono_literals;

// Far beyond the test timeout: a cancellation that fails to wake a sleep leaves the test hanging
// until CTest stops it, so no test needs to time the wake-up itself.
constexpr auto FOREVER = 24h;

// Spins (yielding) until the condition holds; the conditions here become true within moments.
template <typename Condition> void waitUntil(Condition condition) {
    while (!condition()) {
        std::this_thread::yield();
    }
}

TEST(FifoMutex, ServesWaitersInArrivalOrderAndHandsOwnershipOver) {
    FifoMutex mutex;
    std::mutex orderLock;
    std::vector<std::string> order;
    auto record = [&](const std::string& who) {
        std::lock_guard guard(orderLock);
        order.push_back(who);
    };

    mutex.lock();
    auto second = spawn([&] {
        std::lock_guard hold(mutex);
        record("second");
    });
    waitUntil([&] { return mutex.waiting() == 1; });
    auto third = spawn([&] {
        std::lock_guard hold(mutex);
        record("third");
    });
    waitUntil([&] { return mutex.waiting() == 2; });

    // The first holder lets go and asks again at once: both queued waiters come before it.
    mutex.unlock();
    mutex.lock();
    record("first again");
    mutex.unlock();
    second.get();
    third.get();
    EXPECT_EQ(order, (std::vector<std::string>{"second", "third", "first again"}));

    // Released with nobody waiting: the next lock is taken at once.
    mutex.lock();
    EXPECT_EQ(mutex.waiting(), 0u);
    mutex.unlock();
}

TEST(FifoMutex, CancellingAWaiterLeavesItQueued) {
    FifoMutex mutex;
    mutex.lock();
    auto waiter = spawn([&] {
        mutex.lock();
        bool cancelled = currentStopToken().stop_requested();
        mutex.unlock();
        return cancelled;
    });
    waitUntil([&] { return mutex.waiting() == 1; });
    waiter.cancel();
    EXPECT_FALSE(waiter.finished());
    EXPECT_EQ(mutex.waiting(), 1u);
    mutex.unlock();
    EXPECT_TRUE(waiter.get());
}

TEST(StopToken, CurrentTokenIsScopedPerThread) {
    EXPECT_FALSE(currentStopToken().stop_possible());
    std::stop_source outer;
    std::stop_source inner;
    {
        StopTokenScope outerScope(outer.get_token());
        {
            StopTokenScope innerScope(inner.get_token());
            inner.request_stop();
            EXPECT_TRUE(currentStopToken().stop_requested());
            EXPECT_TRUE(spawn([] { return !currentStopToken().stop_requested(); }).get());
        }
        EXPECT_FALSE(currentStopToken().stop_requested());
        EXPECT_TRUE(currentStopToken().stop_possible());
    }
    EXPECT_FALSE(currentStopToken().stop_possible());
}

TEST(SleepFor, CompletesWithoutStopAndEndsPromptlyWhenCancelled) {
    EXPECT_TRUE(sleepFor(1ms));

    std::atomic<bool> sleeping = false;
    auto sleeper = spawn([&] {
        sleeping = true;
        return sleepFor(FOREVER);
    });
    waitUntil([&] { return sleeping.load(); });
    sleeper.cancel();
    EXPECT_FALSE(sleeper.get());

    // Already stopped before the sleep begins.
    std::stop_source stopped;
    stopped.request_stop();
    StopTokenScope scope(stopped.get_token());
    EXPECT_FALSE(sleepFor(FOREVER));
}

TEST(Task, CarriesResultsAndFailuresAcrossThreads) {
    auto value = spawn([] { return std::string("done"); });
    EXPECT_EQ(value.get(), "done");
    EXPECT_TRUE(value.finished());
    EXPECT_THROW(value.get(), std::logic_error);

    auto showFailure = spawn([]() -> int { throw ShowError::conflict("Slot is busy"); });
    try {
        showFailure.get();
        FAIL() << "expected a ShowError";
    } catch (const ShowError& error) {
        EXPECT_EQ(error.kind(), ShowError::Kind::Conflict);
        EXPECT_STREQ(error.what(), "Slot is busy");
    }
    // The failure stays: every later get rethrows it.
    EXPECT_THROW(showFailure.get(), ShowError);

    Task<void> voidFailure([] { throw std::runtime_error("disk full"); });
    voidFailure.wait();
    EXPECT_TRUE(voidFailure.finished());
    EXPECT_THROW(voidFailure.get(), std::runtime_error);
}

// Set when the thread that touched it exits, after the work and everything it left behind.
struct ThreadExit {
    std::atomic<bool>* exited = nullptr;
    ~ThreadExit() {
        if (exited) {
            *exited = true;
        }
    }
};
thread_local ThreadExit threadExit;

TEST(Task, DestructionCancelsAndJoinsWithoutLeakingThreads) {
    std::atomic<bool> workEnded = false;
    std::atomic<bool> threadExited = false;
    {
        std::atomic<bool> sleeping = false;
        auto sleeper = spawn([&] {
            threadExit.exited = &threadExited;
            sleeping = true;
            sleepFor(FOREVER);
            workEnded = true;
        });
        waitUntil([&] { return sleeping.load(); });
        // Moving the handle keeps the one thread behind it.
        Task<void> moved = std::move(sleeper);
        EXPECT_FALSE(moved.finished());
    }
    EXPECT_TRUE(workEnded);
    EXPECT_TRUE(threadExited);
}

TEST(Task, WorkMayDropItsOwnTask) {
    // A job that removes its own entry from a registry when it ends.
    std::mutex registryLock;
    std::optional<Task<void>> registry;
    std::latch registered(1);
    std::atomic<bool> dropped = false;
    {
        std::lock_guard guard(registryLock);
        registry.emplace([&] {
            registered.wait();
            std::lock_guard inner(registryLock);
            registry.reset();
            dropped = true;
        });
    }
    registered.count_down();
    waitUntil([&] { return dropped.load(); });
    std::lock_guard guard(registryLock);
    EXPECT_FALSE(registry.has_value());
}

TEST(RunParallel, FirstFailureCancelsSiblingsAndIsRethrown) {
    std::latch allStarted(3);
    std::atomic<int> cancelledSiblings = 0;
    auto sibling = [&] {
        allStarted.count_down();
        if (!sleepFor(FOREVER)) {
            ++cancelledSiblings;
        }
    };
    try {
        runParallel({sibling, sibling, [&] {
                         allStarted.arrive_and_wait();
                         throw std::runtime_error("render failed");
                     }});
        FAIL() << "expected the child's failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "render failed");
    }
    EXPECT_EQ(cancelledSiblings, 2);
}

TEST(RunParallel, RunsAllChildrenAtOnceAndFollowsTheCallersCancellation) {
    // Each child waits for all the others: this only ends if they run at the same time.
    std::latch together(4);
    std::atomic<int> done = 0;
    std::vector<std::function<void()>> children(4, [&] {
        together.arrive_and_wait();
        ++done;
    });
    runParallel(children);
    EXPECT_EQ(done, 4);
    EXPECT_NO_THROW(runParallel({}));

    std::atomic<bool> started = false;
    auto outer = spawn([&] {
        runParallel({[&] {
            started = true;
            return static_cast<void>(sleepFor(FOREVER));
        }});
        return currentStopToken().stop_requested();
    });
    waitUntil([&] { return started.load(); });
    outer.cancel();
    EXPECT_TRUE(outer.get());
}

} // namespace
} // namespace ambertide

namespace ambertide {
namespace {

TEST(BackgroundTasks, GoingAwayCancelsWhatStillRunsAndWaitsForIt) {
    std::atomic<int> ended{0};
    std::atomic<int> cancelled{0};
    {
        BackgroundTasks tasks;
        tasks.launch([&] { ++ended; });
        while (ended.load() < 1) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 3; ++i) {
            tasks.launch([&] {
                // A sleep nobody cancels outlasts the test timeout.
                if (!sleepFor(std::chrono::hours(24))) {
                    ++cancelled;
                }
                ++ended;
            });
        }
    }
    EXPECT_EQ(cancelled.load(), 3);
    EXPECT_EQ(ended.load(), 4);
}

} // namespace
} // namespace ambertide
