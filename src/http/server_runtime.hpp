// The threads behind one NWHTTPServer: the receive thread (`delegateQueue`) and the handler pool,
// on which every write of a file body happens too. Safe from any thread. `halt` ends both threads
// and joins them, except when called on one of them: no thread can join itself, so an owner that
// lets go of the server there hands it to `finishElsewhere`.
#pragma once

#include "http/write_queue.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ambertide::detail {

// sendfile has no MSG_NOSIGNAL: a peer gone mid-answer would raise SIGPIPE. The server's threads
// are started with it blocked (they inherit the mask); the caller's own mask is restored.
class SigpipeBlocked {
public:
    SigpipeBlocked();
    void restore();

private:
    sigset_t previous{};
};

class ServerRuntime {
public:
    ServerRuntime();
    ~ServerRuntime() { halt(); }
    ServerRuntime(const ServerRuntime&) = delete;
    ServerRuntime& operator=(const ServerRuntime&) = delete;

    // Queues work for the receive thread; false once the threads were told to end.
    bool post(std::function<void()> task);
    // Tells both threads to end once the receive thread has run what was posted before, then
    // joins them unless called on one of them. Later calls only join.
    void halt();
    bool onReceiveThread() const { return receiveThreadId.load() == std::this_thread::get_id(); }
    bool onOwnThread() { return onReceiveThread() || pool.get_executor().running_in_this_thread(); }

    // Halts and joins the runtime on a thread that lives until the process ends, then lets go of
    // `user`, whose sockets and timers belong to the runtime.
    static void finishElsewhere(std::shared_ptr<ServerRuntime> runtime, std::shared_ptr<void> user);

private:
    // Members in this order: the signal mask is set before the pool's threads start.
    SigpipeBlocked whileStarting;

public:
    asio::io_context delegateQueue{1};
    asio::thread_pool pool;
    WriteQueue writesFromOutside;

private:
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning;
    std::thread receiveThread;
    // Cleared once joined: a later thread may be given the same id.
    std::atomic<std::thread::id> receiveThreadId;
    std::mutex lifecycleLock;
    bool _ending = false;
    std::mutex joinLock; // held while joining, so that two callers do not join at once
};

} // namespace ambertide::detail
