#include "lan/background_work.hpp"

#include <algorithm>

namespace ambertide {

BackgroundWork::~BackgroundWork() {
    std::vector<std::unique_ptr<Task<void>>> running;
    {
        std::lock_guard hold(lock);
        running.swap(_tasks);
    }
    // Each task is cancelled and joined as it goes.
    running.clear();
}

void BackgroundWork::run(std::function<void()> work) {
    auto task = std::make_unique<Task<void>>(std::move(work));
    std::vector<std::unique_ptr<Task<void>>> finished;
    {
        std::lock_guard hold(lock);
        const auto ended = std::stable_partition(
            _tasks.begin(), _tasks.end(), [](const auto& held) { return !held->finished(); });
        std::move(ended, _tasks.end(), std::back_inserter(finished));
        _tasks.erase(ended, _tasks.end());
        _tasks.push_back(std::move(task));
    }
    // Their threads have ended; joining them here waits for nothing.
}

} // namespace ambertide
