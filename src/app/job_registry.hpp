#pragma once
// The coordinator's registries of background tasks: the newest render-and-stage job of each
// item, the pending automatic clear of each live item, and one-off background work. Safe from
// any thread: each holds its own lock only while its map is read or changed, never while
// cancelling or waiting. Tasks started under a registry's lock find their entry in place as soon
// as they run.

#include "core/concurrency.hpp"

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
    // Makes `job` the item's newest job, replacing any entry.
    void put(const std::string& itemId, JobWrapper job);
    // Starts the item's next job with the task of its current one (or null) and the next job
    // number, and makes it the item's newest job, all under the lock, so jobs of one item are
    // chained in the order they were started.
    void chain(const std::string& itemId,
               const std::function<TaskHandle(TaskHandle previous, std::int64_t number)>& start);
    std::optional<JobWrapper> current(const std::string& itemId) const;
    // Removes the item's entry only while it still holds job number `recordId`.
    void finish(const std::string& itemId, std::int64_t recordId);
    // Returns once every job registered now has ended (each waits for its item's earlier ones).
    void waitAll() const;

private:
    mutable std::mutex lock;
    std::map<std::string, JobWrapper> _jobs;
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
