#include "core/concurrency.hpp"

#include <algorithm>
#include <iterator>

namespace ambertide {

namespace {
thread_local std::stop_token currentToken;
} // namespace

std::stop_token currentStopToken() {
    return currentToken;
}

StopTokenScope::StopTokenScope(std::stop_token token)
    : previous(std::exchange(currentToken, std::move(token))) {}

StopTokenScope::~StopTokenScope() {
    currentToken = std::move(previous);
}

bool sleepFor(std::chrono::milliseconds duration) {
    std::stop_token token = currentStopToken();
    std::mutex lock;
    std::condition_variable woken;
    bool stopped = false;
    // Declared after what it touches, so it is gone (and any running call finished) first.
    std::stop_callback onStop(token, [&] {
        std::lock_guard guard(lock);
        stopped = true;
        woken.notify_all();
    });
    std::unique_lock guard(lock);
    woken.wait_for(guard, duration, [&] { return stopped; });
    return !stopped;
}

BackgroundTasks::~BackgroundTasks() {
    std::vector<std::unique_ptr<Task<void>>> running;
    {
        std::lock_guard guard(lock);
        running.swap(_tasks);
    }
    // Each is cancelled and joined as it goes.
    running.clear();
}

void BackgroundTasks::launch(std::function<void()> work) {
    auto task = std::make_unique<Task<void>>(std::move(work));
    std::vector<std::unique_ptr<Task<void>>> ended;
    std::lock_guard guard(lock);
    const auto finished = std::stable_partition(_tasks.begin(), _tasks.end(),
                                                [](const auto& held) { return !held->finished(); });
    std::move(finished, _tasks.end(), std::back_inserter(ended));
    _tasks.erase(finished, _tasks.end());
    _tasks.push_back(std::move(task));
    // `ended` goes after the lock is released; their threads have ended already.
}

void runParallel(std::vector<std::function<void()>> children) {
    std::stop_source group;
    std::stop_callback onCallerStop(currentStopToken(), [&group] { group.request_stop(); });
    std::mutex lock;
    std::exception_ptr firstError;
    auto fail = [&](std::exception_ptr error) {
        {
            std::lock_guard guard(lock);
            if (!firstError) {
                firstError = std::move(error);
            }
        }
        group.request_stop();
    };

    std::vector<std::thread> threads;
    threads.reserve(children.size());
    try {
        for (auto& child : children) {
            threads.emplace_back([&fail, token = group.get_token(), work = std::move(child)] {
                StopTokenScope scope(token);
                try {
                    work();
                } catch (...) {
                    fail(std::current_exception());
                }
            });
        }
    } catch (...) {
        // A thread could not be started: stop the ones that were.
        fail(std::current_exception());
    }
    for (auto& thread : threads) {
        thread.join();
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

void FifoMutex::lock() {
    std::unique_lock guard(mutex);
    if (!_locked) {
        _locked = true;
        return;
    }
    Waiter self;
    _waiters.push_back(&self);
    self.handed.wait(guard, [&self] { return self.granted; });
}

void FifoMutex::unlock() {
    std::lock_guard guard(mutex);
    if (_waiters.empty()) {
        _locked = false;
        return;
    }
    Waiter* next = _waiters.front();
    _waiters.pop_front();
    // Still locked: ownership passes to the waiter. It is woken under the lock because its
    // record lives on its own stack and ends as soon as it sees the grant.
    next->granted = true;
    next->handed.notify_one();
}

std::size_t FifoMutex::waiting() const {
    std::lock_guard guard(mutex);
    return _waiters.size();
}

} // namespace ambertide
