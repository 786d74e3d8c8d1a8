#pragma once
// The few primitives every background job uses. A Task runs its work on a thread of its own and
// may be waited for, cancelled and read from any thread; the current stop token is per thread;
// FifoMutex may be locked and unlocked from any thread, one holder at a time.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace ambertide {

// The stop token of the work running on this thread; one that is never stopped outside tasks.
std::stop_token currentStopToken();

// Installs a token as the calling thread's current one until the scope ends.
class StopTokenScope {
public:
    explicit StopTokenScope(std::stop_token token);
    ~StopTokenScope();
    StopTokenScope(const StopTokenScope&) = delete;
    StopTokenScope& operator=(const StopTokenScope&) = delete;

private:
    std::stop_token previous;
};

// Waits for the duration; returns false at once when the current stop token is triggered.
bool sleepFor(std::chrono::milliseconds duration);

// Runs every child at once on its own thread, each under a shared stop token that the caller's
// own cancellation also triggers. The first failure cancels the others; once all have ended it
// is rethrown.
void runParallel(std::vector<std::function<void()>> children);

namespace detail {

// Everything but the condition variable is guarded by `lock`.
template <typename T> struct TaskState {
    std::mutex lock;
    std::condition_variable changed;
    bool _done = false;
    bool _taken = false;
    std::exception_ptr _error;
    std::optional<T> _value;
};

template <> struct TaskState<void> {
    std::mutex lock;
    std::condition_variable changed;
    bool _done = false;
    std::exception_ptr _error;
};

} // namespace detail

// Work spawned on its own thread with its own stop source; the work finds the token through
// currentStopToken(). Destroying the task cancels the work and waits for it, except when the
// work itself drops its own task: then the thread finishes on its own.
template <typename T> class Task {
public:
    template <typename F>
    requires std::is_invocable_r_v<T, F&>
    explicit Task(F work) : state(std::make_shared<detail::TaskState<T>>()) {
        thread =
            std::jthread([state = state, work = std::move(work)](std::stop_token token) mutable {
                run(*state, std::move(token), std::move(work));
            });
    }

    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            release();
            state = std::move(other.state);
            thread = std::move(other.thread);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { release(); }

    // Asks the work to stop; it notices through its stop token.
    void cancel() { thread.request_stop(); }

    bool finished() const {
        std::lock_guard guard(state->lock);
        return state->_done;
    }

    // Blocks until the work has ended.
    void wait() const {
        std::unique_lock guard(state->lock);
        state->changed.wait(guard, [this] { return state->_done; });
    }

    // Waits, then returns the work's result (once) or rethrows its failure.
    T get() {
        wait();
        std::lock_guard guard(state->lock);
        if (state->_error) {
            std::rethrow_exception(state->_error);
        }
        if constexpr (!std::is_void_v<T>) {
            if (state->_taken) {
                throw std::logic_error("The result of this task was already taken");
            }
            state->_taken = true;
            return std::move(*state->_value);
        }
    }

private:
    template <typename F>
    static void run(detail::TaskState<T>& state, std::stop_token token, F work) {
        std::exception_ptr error;
        {
            StopTokenScope scope(std::move(token));
            F local = std::move(work);
            try {
                if constexpr (std::is_void_v<T>) {
                    local();
                } else {
                    T result = local();
                    std::lock_guard guard(state.lock);
                    state._value.emplace(std::move(result));
                }
            } catch (...) {
                error = std::current_exception();
            }
        }
        std::lock_guard guard(state.lock);
        state._error = error;
        state._done = true;
        state.changed.notify_all();
    }

    void release() noexcept {
        if (!thread.joinable()) {
            return;
        }
        thread.request_stop();
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }

    std::shared_ptr<detail::TaskState<T>> state;
    std::jthread thread;
};

template <typename F> auto spawn(F work) {
    return Task<std::invoke_result_t<F&>>(std::move(work));
}

// Work that runs on a task of its own and that nobody waits for: a start-up, a LAN delivery, a
// lookup that may wait on Resolume. Finished tasks are let go when the next one starts; going
// away cancels the rest (through their stop tokens) and waits for them.
class BackgroundTasks {
public:
    BackgroundTasks() = default;
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;
    ~BackgroundTasks();

    // Starts the work at once; it must catch its own failures.
    void launch(std::function<void()> work);

private:
    std::mutex lock;
    std::vector<std::unique_ptr<Task<void>>> _tasks;
};

// A lock served strictly in arrival order: unlock hands ownership straight to the oldest waiter,
// so no newcomer can slip in between. Waiting ignores cancellation; there is no try-lock.
class FifoMutex {
public:
    FifoMutex() = default;
    FifoMutex(const FifoMutex&) = delete;
    FifoMutex& operator=(const FifoMutex&) = delete;

    void lock();
    void unlock();
    // How many callers are queued behind the holder.
    std::size_t waiting() const;

private:
    struct Waiter {
        std::condition_variable handed;
        bool granted = false;
    };

    mutable std::mutex mutex;
    bool _locked = false;
    std::deque<Waiter*> _waiters;
};

} // namespace ambertide
