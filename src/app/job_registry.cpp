/*
 * Tracks background work by item id: pool jobs and tasks put by hand in one registry, timers in
 * another. Each entry carries a number, which its work hands back on finishing, so a late finisher
 * cannot remove the entry of its successor. Handles taken out of a map are held in locals that
 * outlive the lock, so a task's last release does not happen under it. Timers that are replaced or
 * cancelled pass through park.
 */
#include "app/job_registry.hpp"

#include <algorithm>

namespace ambertide {

namespace {

// Takes the finished tasks out, for the caller to drop after releasing its lock.
std::vector<TaskHandle> takeFinished(std::vector<TaskHandle>& tasks) {
    std::vector<TaskHandle> finished;
    // Partition puts the running tasks first without keeping their order; moving the tail out
    // leaves empty handles, so the erase destroys no task.
    auto running = std::partition(tasks.begin(), tasks.end(),
                                  [](const TaskHandle& task) { return !task->finished(); });
    std::move(running, tasks.end(), std::back_inserter(finished));
    tasks.erase(running, tasks.end());
    return finished;
}

} // namespace

IdCounter jobIdCounter;

std::int64_t IdCounter::next() {
    std::lock_guard guard(lock);
    // Counted up before it is returned, so 0, the id of a default JobWrapper, is not handed out.
    return ++value;
}

void JobRegistry::put(const std::string& itemId, JobWrapper job) {
    // Declared before the guard and so destroyed after it: the old task's handle goes once the
    // lock is free.
    JobWrapper replaced;
    std::lock_guard guard(lock);
    replaced = std::exchange(_jobs[itemId], std::move(job));
}

bool JobRegistry::submit(const std::string& itemId, std::function<void(std::int64_t number)> work) {
    // Numbered and registered under the lock, so the entry is in place before the job runs;
    // a replaced task goes after the lock is released.
    JobWrapper replaced;
    std::lock_guard guard(lock);
    const std::int64_t number = jobIdCounter.next();
    // A refusal leaves the item's former entry untouched but uses up the number: after a refused 7
    // the next is 8.
    if (!pool.submit(itemId, [work = std::move(work), number] { work(number); })) {
        return false;
    }
    replaced = std::exchange(_jobs[itemId], JobWrapper{nullptr, number});
    return true;
}

std::optional<JobWrapper> JobRegistry::current(const std::string& itemId) const {
    std::lock_guard guard(lock);
    auto found = _jobs.find(itemId);
    if (found == _jobs.end()) {
        return std::nullopt;
    }
    return found->second;
}

void JobRegistry::finish(const std::string& itemId, std::int64_t recordId) {
    // The erased handle may be the last one of the calling job itself; it is dropped after the
    // lock is released.
    JobWrapper finished;
    {
        std::lock_guard guard(lock);
        auto found = _jobs.find(itemId);
        // If job 4 ends after job 5 was submitted, the entry holds 5 and stays.
        if (found == _jobs.end() || found->second.id != recordId) {
            return;
        }
        finished = std::move(found->second);
        _jobs.erase(found);
    }
}

void JobRegistry::wait(const std::string& itemId) {
    // A task put by hand is waited for with its handle held.
    if (auto job = current(itemId); job && job->task) {
        job->task->wait();
    }
    pool.wait(itemId);
}

void JobRegistry::stop() {
    // Called without the lock, since a running job may need it for finish.
    pool.stop();
    std::vector<TaskHandle> running;
    {
        std::lock_guard guard(lock);
        for (const auto& [itemId, job] : _jobs) {
            if (job.task) {
                running.push_back(job.task);
            }
        }
        // The pool's jobs have ended or will never run.
        std::erase_if(_jobs, [](const auto& entry) { return !entry.second.task; });
    }
    for (const auto& task : running) {
        task->wait();
    }
}

void ExpiryTimers::start(const std::string& itemId, std::function<void(std::uint64_t)> work) {
    Timer replaced;
    {
        std::lock_guard guard(lock);
        const std::uint64_t number = ++_counter;
        auto task =
            std::make_shared<Task<void>>([work = std::move(work), number] { work(number); });
        replaced = std::exchange(_timers[itemId], Timer{std::move(task), number});
    }
    // park takes the same mutex, which is not recursive, so calling it inside the block above
    // would deadlock.
    if (replaced.task) {
        park(std::move(replaced.task));
    }
}

TaskHandle ExpiryTimers::finish(const std::string& itemId, std::uint64_t number) {
    std::lock_guard guard(lock);
    auto found = _timers.find(itemId);
    if (found == _timers.end() || found->second.number != number) {
        return nullptr;
    }
    TaskHandle finished = std::move(found->second.task);
    _timers.erase(found);
    return finished;
}

bool ExpiryTimers::cancel(const std::string& itemId) {
    TaskHandle timer;
    {
        std::lock_guard guard(lock);
        auto found = _timers.find(itemId);
        if (found == _timers.end()) {
            return false;
        }
        timer = std::move(found->second.task);
        // Removed before it is cancelled: a timer that wakes in between gets null from finish.
        _timers.erase(found);
    }
    park(std::move(timer));
    return true;
}

bool ExpiryTimers::pending(const std::string& itemId) const {
    std::lock_guard guard(lock);
    return _timers.contains(itemId);
}

void ExpiryTimers::cancelAll() {
    std::vector<TaskHandle> timers;
    {
        std::lock_guard guard(lock);
        for (auto& [itemId, timer] : _timers) {
            timers.push_back(std::move(timer.task));
        }
        _timers.clear();
    }
    for (auto& timer : timers) {
        park(std::move(timer));
    }
}

void ExpiryTimers::park(TaskHandle timer) {
    timer->cancel();
    // Destroyed after the guard, so ended tasks go outside the lock. The new timer is added after
    // the sweep and stays at least until the next park.
    std::vector<TaskHandle> ended;
    std::lock_guard guard(lock);
    ended = takeFinished(_cancelled);
    _cancelled.push_back(std::move(timer));
}

} // namespace ambertide
