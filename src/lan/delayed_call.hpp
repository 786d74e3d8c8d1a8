#pragma once
// Runs one call on a thread of its own a while after it is asked for; asked again before it ran,
// it runs once, at the earliest time asked. Safe from any thread; `after` only sets the time and
// wakes the thread. Going away cancels a call not yet made and waits for one being made, except
// on the call's own thread, which then finishes on its own.

#include "core/concurrency.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ambertide {

class DelayedCall {
public:
    explicit DelayedCall(std::function<void()> call);

    void after(double seconds);

private:
    struct State {
        explicit State(std::function<void()> callMade) : call(std::move(callMade)) {}

        std::mutex lock;
        std::condition_variable_any changed;
        std::optional<std::chrono::steady_clock::time_point> due;
        const std::function<void()> call;
    };

    static void run(State& state);

    const std::shared_ptr<State> state;
    Task<void> thread;
};

} // namespace ambertide
