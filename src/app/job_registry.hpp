#pragma once
// The coordinator's registries of background tasks: the newest render-and-stage job of each
// item, the pending automatic clear of each live item, and one-off background work. Safe from
// any thread: each holds its own lock only while its map is read or changed, never while
// cancelling or waiting. Render-and-stage jobs run on a small pool, whatever the queue's length;
// each finds its entry in place as soon as it runs.

#include "core/concurrency.hpp"
#include "core/work_pool.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ambertide {

using TaskHandle = std::shared_ptr<Task<void>>;

// A job of the pool has no task of its own; one put by hand has.
struct JobWrapper {
    TaskHandle task;
    std::int64_t id = 0;
};

// Numbers render-and-stage jobs across the process; the first job is number 1.
struct IdCounter {
    std::mutex lock;
    std::int64_t value = 0;

    std::int64_t next();
};

extern IdCounter jobIdCounter;

class JobRegistry {
public:
    // Render threads: enough to draw a few cards at once without crowding out the show.
    static constexpr std::size_t WORKERS = 2;

    // Makes `job` the item's newest job, replacing any entry.
    void put(const std::string& itemId, JobWrapper job);
    // Queues the item's next job on the pool under the next job number and makes it the item's
    // newest job. Jobs of one item run one after the other in the order asked; one asked again
    // before it has started runs once. False once stopped.
    bool submit(const std::string& itemId, std::function<void(std::int64_t number)> work);
    std::optional<JobWrapper> current(const std::string& itemId) const;
    // Removes the item's entry only while it still holds job number `recordId`.
    void finish(const std::string& itemId, std::int64_t recordId);
    // Returns once the item's jobs asked so far have ended; one still waiting for a thread runs
    // on the caller's.
    void wait(const std::string& itemId);
    // Drops the jobs still waiting for a thread and waits for the running ones (and for those
    // put by hand); later jobs are refused.
    void stop();
    // Threads the pool has started.
    std::size_t threadCount() const { return pool.threadCount(); }

private:
    mutable std::mutex lock;
    std::map<std::string, JobWrapper> _jobs;
    KeyedWorkPool pool{WORKERS};
};

class ExpiryTimers {
public:
    ExpiryTimers() = default;
    ExpiryTimers(const ExpiryTimers&) = delete;
    ExpiryTimers& operator=(const ExpiryTimers&) = delete;

    // Starts the item's timer with its own number and stores it; the timer it replaces is
    // cancelled after the lock is released.
    void start(const std::string& itemId, std::function<void(std::uint64_t number)> work);
    // Removes the item's entry only while it still holds timer `number`, and hands its task to
    // the caller (the timer itself), which keeps it until its work is done.
    TaskHandle finish(const std::string& itemId, std::uint64_t number);
    // Removes the item's timer and cancels it; false when there was none.
    bool cancel(const std::string& itemId);
    bool pending(const std::string& itemId) const;
    // Cancels every pending timer and empties the map.
    void cancelAll();

private:
    struct Timer {
        TaskHandle task;
        std::uint64_t number = 0;
    };

    // Cancellation is cooperative and never waits: a cancelled timer is kept until it has
    // ended, and the rest are joined when the registry itself goes.
    void park(TaskHandle timer);

    mutable std::mutex lock;
    std::uint64_t _counter = 0;
    std::map<std::string, Timer> _timers;
    std::vector<TaskHandle> _cancelled;
};

} // namespace ambertide
