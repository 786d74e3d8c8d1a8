#include "http/write_queue.hpp"

#include "http/server_connection.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <cstddef>
#include <iterator>
#include <vector>

namespace ambertide::detail {

namespace {

// Connections waiting per drainer before another thread joins: one stream's event is written by
// one thread, a fan-out to a thousand streams by all of them. A drainer takes this many at a time.
constexpr std::size_t CONNECTIONS_PER_DRAINER = 8;

} // namespace

WriteQueue::WriteQueue(asio::thread_pool& pool, std::size_t drainerLimit)
    : executor(pool.get_executor()), maxDrainers(drainerLimit) {}

void WriteQueue::add(std::shared_ptr<Connection> connection) {
    bool startDrainer = false;
    {
        std::lock_guard hold(lock);
        _connections.push_back(std::move(connection));
        if (_drainers < maxDrainers && _connections.size() > _drainers * CONNECTIONS_PER_DRAINER) {
            ++_drainers;
            startDrainer = true;
        }
    }
    if (startDrainer) {
        asio::post(executor, [this] { drain(); });
    }
}

void WriteQueue::drain() {
    std::vector<std::shared_ptr<Connection>> taken;
    taken.reserve(CONNECTIONS_PER_DRAINER);
    while (true) {
        {
            std::lock_guard hold(lock);
            if (_connections.empty()) {
                --_drainers;
                return;
            }
            const auto count = std::min(_connections.size(), CONNECTIONS_PER_DRAINER);
            std::move(_connections.begin(),
                      _connections.begin() + static_cast<std::ptrdiff_t>(count),
                      std::back_inserter(taken));
            _connections.erase(_connections.begin(),
                               _connections.begin() + static_cast<std::ptrdiff_t>(count));
        }
        for (const auto& connection : taken) {
            connection->flush();
        }
        taken.clear();
    }
}

} // namespace ambertide::detail
