#include "http/server_runtime.hpp"

#include <asio/post.hpp>
#include <condition_variable>
#include <deque>
#include <pthread.h>

namespace ambertide::detail {

namespace {

// Handler pool size. Measured on loopback: four threads answer several times faster than one per
// core, whose idle threads mostly contend for the pool's queue and wake each other.
constexpr std::size_t HANDLER_THREADS = 4;

// Servers let go on one of their own threads are halted and joined here, one after another. The
// thread starts with the first of them and is joined when the process ends.
class Finisher {
public:
    ~Finisher() {
        {
            std::lock_guard hold(lock);
            _closing = true;
        }
        changed.notify_one();
        if (thread.joinable()) {
            thread.join();
        }
    }

    void add(std::shared_ptr<ServerRuntime> runtime, std::shared_ptr<void> user) {
        {
            std::lock_guard hold(lock);
            _waiting.push_back({std::move(runtime), std::move(user)});
            if (!thread.joinable()) {
                thread = std::thread([this] { run(); });
            }
        }
        changed.notify_one();
    }

private:
    void run() {
        std::unique_lock hold(lock);
        while (true) {
            changed.wait(hold, [this] { return _closing || !_waiting.empty(); });
            if (_waiting.empty()) {
                return;
            }
            Waiting next = std::move(_waiting.front());
            _waiting.pop_front();
            hold.unlock();
            next.runtime->halt();
            next.user.reset();
            next.runtime.reset();
            hold.lock();
        }
    }

    struct Waiting {
        std::shared_ptr<ServerRuntime> runtime;
        std::shared_ptr<void> user;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Waiting> _waiting;
    bool _closing = false;
    std::thread thread; // started under the lock
};

} // namespace

SigpipeBlocked::SigpipeBlocked() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
}

void SigpipeBlocked::restore() {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ServerRuntime::ServerRuntime()
    : pool(HANDLER_THREADS), writesFromOutside(pool, HANDLER_THREADS),
      keepRunning(asio::make_work_guard(delegateQueue)) {
    receiveThread = std::thread([this] { delegateQueue.run(); });
    receiveThreadId = receiveThread.get_id();
    whileStarting.restore();
}

bool ServerRuntime::post(std::function<void()> task) {
    std::lock_guard hold(lifecycleLock);
    if (_ending) {
        return false;
    }
    asio::post(delegateQueue, std::move(task));
    return true;
}

void ServerRuntime::halt() {
    {
        std::lock_guard hold(lifecycleLock);
        if (!_ending) {
            _ending = true;
            // Behind everything posted before, so that work a caller waits for still runs.
            asio::post(delegateQueue, [this] { delegateQueue.stop(); });
            pool.stop();
        }
    }
    if (onOwnThread()) {
        return;
    }
    std::lock_guard hold(joinLock);
    if (receiveThread.joinable()) {
        receiveThread.join();
        receiveThreadId = std::thread::id();
    }
    pool.join();
}

void ServerRuntime::finishElsewhere(std::shared_ptr<ServerRuntime> runtime,
                                    std::shared_ptr<void> user) {
    static Finisher finisher;
    finisher.add(std::move(runtime), std::move(user));
}

} // namespace ambertide::detail
