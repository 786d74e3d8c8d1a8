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
    std::stop_token previous_;
};

// Waits for the duration; returns false at once when the current stop token is triggered.
bool sleepFor(std::chrono::milliseconds duration);

// Runs every child at once on its own thread, each under a shared stop token that the caller's
// own cancellation also triggers. The first failure cancels the others; once all have ended it
// is rethrown.
void runParallel(std::vector<std::function<void()>> children);

namespace detail {

template <typename T> struct TaskState {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool taken = false;
    std::exception_ptr error;
    std::optional<T> value;
};

template <> struct TaskState<void> {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::exception_ptr error;
};

} // namespace detail

// Work spawned on its own thread with its own stop source; the work finds the token through
// currentStopToken(). Destroying the task cancels the work and waits for it, except when the
// work itself drops its own task: then the thread finishes on its own.
template <typename T> class Task {
public:
    template <typename F>
    requires std::is_invocable_r_v<T, F&>
    explicit Task(F work) : state_(std::make_shared<detail::TaskState<T>>()) {
        thread_ =
            std::jthread([state = state_, work = std::move(work)](std::stop_token token) mutable {
                run(*state, std::move(token), std::move(work));
            });
    }

    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { release(); }

    // Asks the work to stop; it notices through its stop token.
    void cancel() { thread_.request_stop(); }

    bool finished() const {
        std::lock_guard guard(state_->lock);
        return state_->done;
    }

    // Blocks until the work has ended.
    void wait() const {
        std::unique_lock guard(state_->lock);
        state_->changed.wait(guard, [this] { return state_->done; });
    }

    // Waits, then returns the work's result (once) or rethrows its failure.
    T get() {
        wait();
        std::lock_guard guard(state_->lock);
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        if constexpr (!std::is_void_v<T>) {
            if (state_->taken) {
                throw std::logic_error("The result of this task was already taken");
            }
            state_->taken = true;
            return std::move(*state_->value);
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
                    state.value.emplace(std::move(result));
                }
            } catch (...) {
                error = std::current_exception();
            }
        }
        std::lock_guard guard(state.lock);
        state.error = error;
        state.done = true;
        state.changed.notify_all();
    }

    void release() noexcept {
        if (!thread_.joinable()) {
            return;
        }
        thread_.request_stop();
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    std::shared_ptr<detail::TaskState<T>> state_;
    std::jthread thread_;
};

template <typename F> auto spawn(F work) {
    return Task<std::invoke_result_t<F&>>(std::move(work));
}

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

    mutable std::mutex _lock;
    bool _locked = false;
    std::deque<Waiter*> _waiters;
};

} // namespace ambertide
