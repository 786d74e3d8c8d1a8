// Connections with writes for the handler threads: from threads outside the server (one event
// published to hundreds of streams), and the rest of an answer once a full socket has room again.
// Safe from any thread: `add` only queues and, while the queue is long, puts one more handler
// thread on it, so a publisher pays a push per stream instead of a thread wake-up.
#pragma once

#include <asio/thread_pool.hpp>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace ambertide::detail {

class Connection;

class WriteQueue {
public:
    // Drained on `pool` by at most `maxDrainers` threads at once; must outlive the pool's threads.
    WriteQueue(asio::thread_pool& pool, std::size_t maxDrainers);

    // Queues a connection whose writes the caller claimed; a drainer flushes them.
    void add(std::shared_ptr<Connection> connection);

private:
    void drain();

    asio::thread_pool::executor_type executor;
    const std::size_t maxDrainers;
    std::mutex lock;
    std::deque<std::shared_ptr<Connection>> _connections;
    std::size_t _drainers = 0;
};

} // namespace ambertide::detail
