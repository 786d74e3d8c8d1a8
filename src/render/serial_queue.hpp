#pragma once
// One worker thread that runs submitted jobs one at a time, in order. Any thread may submit;
// the destructor finishes queued jobs and joins the worker.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace ambertide {

class SerialQueue {
public:
    SerialQueue() : worker([this] { run(); }) {}
    ~SerialQueue() {
        {
            const std::lock_guard guard(lock);
            _stopping = true;
        }
        wake.notify_one();
        worker.join();
    }
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // The job's result or exception arrives through the future.
    template <class F> auto submit(F job) -> std::future<decltype(job())> {
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto future = task->get_future();
        {
            const std::lock_guard guard(lock);
            _jobs.emplace_back([task] { (*task)(); });
        }
        wake.notify_one();
        return future;
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return _stopping || !_jobs.empty(); });
                if (_jobs.empty()) {
                    return;
                }
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            job();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread worker;
};

} // namespace ambertide
