#include "app/job_registry.hpp"

namespace ambertide {

IdCounter jobIdCounter;

std::int64_t IdCounter::next() {
    std::lock_guard guard(lock);
    return ++value;
}

void JobRegistry::put(const std::string& itemId, JobWrapper job) {
    std::lock_guard guard(lock);
    _jobs[itemId] = std::move(job);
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
        if (found == _jobs.end() || found->second.id != recordId) {
            return;
        }
        finished = std::move(found->second);
        _jobs.erase(found);
    }
}

TaskHandle ExpiryTimers::replace(const std::string& itemId, TaskHandle timer) {
    std::lock_guard guard(lock);
    TaskHandle& slot = _timers[itemId];
    return std::exchange(slot, std::move(timer));
}

TaskHandle ExpiryTimers::take(const std::string& itemId) {
    std::lock_guard guard(lock);
    auto found = _timers.find(itemId);
    if (found == _timers.end()) {
        return nullptr;
    }
    TaskHandle timer = std::move(found->second);
    _timers.erase(found);
    return timer;
}

void ExpiryTimers::cancelAll() {
    std::lock_guard guard(lock);
    for (auto& [itemId, timer] : _timers) {
        if (timer) {
            timer->cancel();
            _cancelled.push_back(std::move(timer));
        }
    }
    _timers.clear();
}

} // namespace ambertide
