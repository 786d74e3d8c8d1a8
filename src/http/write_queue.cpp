#include "http/write_queue.hpp"

#include <asio/post.hpp>

namespace ambertide::detail {

namespace {

// Writes waiting per drainer before another thread joins: one stream's event is written by one
// thread, a fan-out to a thousand streams by all of them.
constexpr std::size_t WRITES_PER_DRAINER = 8;

} // namespace

WriteQueue::WriteQueue(asio::thread_pool& pool, std::size_t drainerLimit)
    : executor(pool.get_executor()), maxDrainers(drainerLimit) {}

void WriteQueue::add(std::function<void()> write) {
    bool startDrainer = false;
    {
        std::lock_guard hold(lock);
        _writes.push_back(std::move(write));
        if (_drainers < maxDrainers && _writes.size() > _drainers * WRITES_PER_DRAINER) {
            ++_drainers;
            startDrainer = true;
        }
    }
    if (startDrainer) {
        asio::post(executor, [this] { drain(); });
    }
}

void WriteQueue::drain() {
    while (true) {
        std::function<void()> write;
        {
            std::lock_guard hold(lock);
            if (_writes.empty()) {
                --_drainers;
                return;
            }
            write = std::move(_writes.front());
            _writes.pop_front();
        }
        write();
    }
}

} // namespace ambertide::detail
