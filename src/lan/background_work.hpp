#pragma once
// Work a request hands off so that it never holds up a connection's handler queue: each piece
// runs on a thread of its own. Safe from any thread; `lock` guards the list only. Destroying it
// cancels what still runs (through the current stop token) and waits for it.

#include "core/concurrency.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ambertide {

class BackgroundWork {
public:
    BackgroundWork() = default;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
    ~BackgroundWork();

    // Starts the work at once; it must catch its own failures.
    void run(std::function<void()> work);

private:
    std::mutex lock;
    std::vector<std::unique_ptr<Task<void>>> _tasks;
};

} // namespace ambertide
