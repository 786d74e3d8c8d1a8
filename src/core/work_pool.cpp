#include "core/work_pool.hpp"

#include "core/concurrency.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace ambertide {

struct KeyedWorkPool::State {
    struct Entry {
        std::function<void()> work;
        bool queued = false;
        bool running = false;
        std::uint64_t asked = 0; // the number of the newest request for this key
        std::uint64_t done = 0;  // the newest request that has run (or was dropped)
    };

    struct Worker {
        std::jthread thread;
        std::optional<std::string> handed;
        bool idle = false;
    };

    explicit State(std::size_t threads) : maxWorkers(std::max<std::size_t>(threads, 1)) {}

    // Runs the key's waiting work on the calling thread, then hands the key on; the caller
    // holds `guard`. std::map keeps the entry in place while it exists, and only its runner
    // (or a stop, which leaves running entries) erases it.
    void run(std::unique_lock<std::mutex>& guard, const std::string& key) {
        Entry& entry = entries.at(key);
        std::function<void()> work = std::move(entry.work);
        const std::uint64_t covers = entry.asked;
        entry.queued = false;
        entry.running = true;
        guard.unlock();
        try {
            work();
        } catch (...) {
            // Work reports its own failures; one that escapes must not stall its key.
        }
        work = nullptr;
        guard.lock();
        entry.running = false;
        entry.done = std::max(entry.done, covers);
        if (entry.queued) {
            order.push_back(key);
            ready.notify_all();
        } else {
            entries.erase(key);
        }
        finished.notify_all();
    }

    // A worker runs the key handed to it, else the oldest waiting one; once stopped it runs
    // only what it was handed.
    void workerLoop(Worker& self, const std::stop_token& token) {
        StopTokenScope scope(token);
        std::unique_lock guard(lock);
        for (;;) {
            self.idle = true;
            ready.wait(guard, [&] { return self.handed || stopped || !order.empty(); });
            self.idle = false;
            std::string key;
            if (self.handed) {
                key = std::move(*self.handed);
                self.handed.reset();
            } else if (stopped) {
                return;
            } else {
                key = std::move(order.front());
                order.pop_front();
            }
            auto found = entries.find(key);
            if (found == entries.end() || !found->second.queued || found->second.running) {
                // Taken by a waiter meanwhile.
                continue;
            }
            run(guard, key);
        }
    }

    // Hands the key to an idle worker, or to a new one while there is room; else it waits.
    void dispatch(const std::string& key, const std::shared_ptr<State>& shared) {
        for (auto& worker : workers) {
            if (worker->idle && !worker->handed) {
                worker->handed = key;
                ready.notify_all();
                return;
            }
        }
        if (workers.size() < maxWorkers) {
            auto worker = std::make_unique<Worker>();
            worker->handed = key;
            worker->idle = false;
            Worker& placed = *worker;
            worker->thread = std::jthread([shared, &placed](const std::stop_token& token) {
                shared->workerLoop(placed, token);
            });
            workers.push_back(std::move(worker));
            ++started;
            return;
        }
        order.push_back(key);
        ready.notify_all();
    }

    bool finishedUpTo(const std::string& key, std::uint64_t asked) const {
        auto found = entries.find(key);
        return found == entries.end() || found->second.done >= asked;
    }

    const std::size_t maxWorkers;
    std::mutex lock;
    std::condition_variable ready;
    std::condition_variable finished;
    std::map<std::string, Entry> entries;
    std::deque<std::string> order;
    std::size_t started = 0;
    bool stopped = false;
    // Each worker's record lives as long as the state, which its thread holds.
    std::vector<std::unique_ptr<Worker>> workers;
};

KeyedWorkPool::KeyedWorkPool(std::size_t workers) : state(std::make_shared<State>(workers)) {}

KeyedWorkPool::~KeyedWorkPool() {
    stop();
}

bool KeyedWorkPool::submit(const std::string& key, std::function<void()> work) {
    std::lock_guard guard(state->lock);
    if (state->stopped) {
        return false;
    }
    State::Entry& entry = state->entries[key];
    entry.work = std::move(work);
    ++entry.asked;
    if (entry.queued) {
        return true;
    }
    entry.queued = true;
    if (entry.running) {
        // Handed on when the running work ends, so the key's work never overlaps.
        return true;
    }
    state->dispatch(key, state);
    return true;
}

void KeyedWorkPool::wait(const std::string& key) {
    std::unique_lock guard(state->lock);
    auto found = state->entries.find(key);
    if (found == state->entries.end()) {
        return;
    }
    const std::uint64_t asked = found->second.asked;
    while (!state->finishedUpTo(key, asked)) {
        const State::Entry& entry = state->entries.at(key);
        if (entry.queued && !entry.running && !state->stopped) {
            // The worker that reaches its place in the order skips it.
            state->run(guard, key);
            continue;
        }
        state->finished.wait(guard);
    }
}

void KeyedWorkPool::waitAll() {
    std::unique_lock guard(state->lock);
    std::map<std::string, std::uint64_t> asked;
    for (const auto& [key, entry] : state->entries) {
        asked.emplace(key, entry.asked);
    }
    state->finished.wait(guard, [&] {
        return std::all_of(asked.begin(), asked.end(), [&](const auto& request) {
            return state->finishedUpTo(request.first, request.second);
        });
    });
}

void KeyedWorkPool::stop() {
    std::vector<std::jthread> threads;
    {
        std::lock_guard guard(state->lock);
        state->stopped = true;
        // Work still waiting for a thread is dropped, and its waiters are let go; work handed
        // to a thread runs.
        std::set<std::string> handed;
        for (const auto& worker : state->workers) {
            if (worker->handed) {
                handed.insert(*worker->handed);
            }
        }
        for (auto it = state->entries.begin(); it != state->entries.end();) {
            State::Entry& entry = it->second;
            if (entry.queued && !handed.contains(it->first)) {
                entry.queued = false;
                entry.work = nullptr;
                entry.done = entry.asked;
            }
            it = entry.queued || entry.running ? std::next(it) : state->entries.erase(it);
        }
        state->order.clear();
        for (auto& worker : state->workers) {
            if (worker->thread.joinable()) {
                threads.push_back(std::move(worker->thread));
            }
        }
        state->ready.notify_all();
        state->finished.notify_all();
    }
    for (auto& thread : threads) {
        // Running work notices through its stop token.
        thread.request_stop();
        if (thread.get_id() == std::this_thread::get_id()) {
            // The pool goes from its own work: that thread ends on its own, holding the state.
            thread.detach();
        }
    }
    // The others are joined as they go, once their work has ended.
    threads.clear();
}

std::size_t KeyedWorkPool::threadCount() const {
    std::lock_guard guard(state->lock);
    return state->started;
}

std::size_t KeyedWorkPool::waitingCount() const {
    std::lock_guard guard(state->lock);
    return static_cast<std::size_t>(
        std::count_if(state->entries.begin(), state->entries.end(),
                      [](const auto& entry) { return entry.second.queued; }));
}

} // namespace ambertide
