#pragma once
// The coordinator's two registries of background tasks: the newest render-and-stage job of each
// item and the pending automatic clear of each live item. Safe from any thread: each holds its
// own lock only while its map is read or changed, never while cancelling or waiting.

#include "core/concurrency.hpp"

#include <cstdint>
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
    std::optional<JobWrapper> current(const std::string& itemId) const;
    // Removes the item's entry only while it still holds job number `recordId`.
    void finish(const std::string& itemId, std::int64_t recordId);

private:
    mutable std::mutex lock;
    std::map<std::string, JobWrapper> _jobs;
};

class ExpiryTimers {
public:
    ExpiryTimers() = default;
    ExpiryTimers(const ExpiryTimers&) = delete;
    ExpiryTimers& operator=(const ExpiryTimers&) = delete;

    // Stores the item's timer; returns the one it replaces for the caller to cancel.
    TaskHandle replace(const std::string& itemId, TaskHandle timer);
    // Removes and returns the item's timer.
    TaskHandle take(const std::string& itemId);
    // Cancels every pending timer and empties the map without waiting for any of them: the
    // cancelled tasks are joined when the registry itself goes.
    void cancelAll();

private:
    std::mutex lock;
    std::map<std::string, TaskHandle> _timers;
    std::vector<TaskHandle> _cancelled;
};

} // namespace ambertide
