/*
 * A worker thread, which shares ownership of the state, sleeps until the due time set there,
 * clears it and makes the call with the lock released, so that a request can come in while the
 * call runs.
 */
#include "lan/delayed_call.hpp"

#include <algorithm>

namespace ambertide {

DelayedCall::DelayedCall(std::function<void()> call)
    : state(std::make_shared<State>(std::move(call))), thread([shared = state] { run(*shared); }) {}

void DelayedCall::after(double seconds) {
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(std::max(seconds, 0.0)));
    {
        std::lock_guard hold(state->lock);
        // With a call due at 5 s, asking for 8 s changes nothing, while asking for 3 s moves it
        // forward.
        if (state->due && *state->due <= due) {
            return;
        }
        state->due = due;
    }
    state->changed.notify_all();
}

void DelayedCall::run(State& state) {
    const std::stop_token stop = currentStopToken();
    std::unique_lock hold(state.lock);
    while (!stop.stop_requested()) {
        if (!state.due) {
            state.changed.wait(hold, stop, [&] { return state.due.has_value(); });
            continue;
        }
        const auto due = *state.due;
        // Woken early: an earlier time was asked for, or the thread is told to end.
        if (state.changed.wait_until(hold, stop, due, [&] { return *state.due < due; }) ||
            stop.stop_requested()) {
            continue;
        }
        // Cleared before the call, so that a request made during it sets a new time instead of
        // being lost.
        state.due.reset();
        hold.unlock();
        state.call();
        hold.lock();
    }
}

} // namespace ambertide
