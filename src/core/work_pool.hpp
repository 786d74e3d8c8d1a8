#pragma once
// A bounded pool for per-item background work (rendering, pre-staging): at most `workers`
// threads, started as work arrives and kept until the pool stops. Work is keyed by item; work
// of one key runs one at a time in the order asked, and work asked again for a key that is
// still waiting to start replaces the waiting one, so a long queue costs one entry per item,
// never one thread. Safe from any thread; the lock is held only while the queue is read or
// changed, never while work runs. Its threads share its state, so the pool may go from work
// of its own (the owner's last handle dropped there).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ambertide {

class KeyedWorkPool {
public:
    explicit KeyedWorkPool(std::size_t workers);
    ~KeyedWorkPool();
    KeyedWorkPool(const KeyedWorkPool&) = delete;
    KeyedWorkPool& operator=(const KeyedWorkPool&) = delete;

    // Queues the work for the key behind the waiting keys; false once the pool has stopped.
    // The work must catch its own failures; it finds its stop token through currentStopToken().
    bool submit(const std::string& key, std::function<void()> work);
    // Returns once the key's work asked before this call has ended. Work that is still waiting
    // for a thread runs on the calling one instead, so a caller never waits behind the queue.
    void wait(const std::string& key);
    // Returns once every key's work asked before this call has ended.
    void waitAll();
    // Drops the waiting work, asks the running work to stop and waits for it; later work is
    // refused. Not from work of this pool.
    void stop();

    // Threads started so far, and work waiting for one.
    std::size_t threadCount() const;
    std::size_t waitingCount() const;

private:
    struct State;

    std::shared_ptr<State> state;
};

} // namespace ambertide
