/*
 * Passes show events to the open streams in one order while spacing out the full states. An event
 * is written at once or queued; once one is queued, later ones join it until the wake-up has the
 * queue flushed in order. Writing also drops the streams that lag or whose token has run out.
 * Where both locks are needed, orderLock is taken before lock.
 */
#include "lan/event_streams.hpp"

#include <algorithm>

namespace ambertide {

namespace {

constexpr const char* FULL_STATE = "queue:full_state";

} // namespace

std::shared_ptr<EventStreams> EventStreams::create(TokenCheck tokenCheck, Clock nowSeconds,
                                                   Encode encode, Wake wake) {
    auto streams = std::make_shared<EventStreams>(Passkey{}, std::move(tokenCheck),
                                                  std::move(nowSeconds), std::move(encode));
    if (wake) {
        streams->wake = std::move(wake);
        return streams;
    }
    // The thread holds the streams only while it writes.
    streams->flusher = std::make_unique<DelayedCall>([weak = streams->weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->flushHeld();
        }
    });
    // The flusher is a member of the streams and never replaced here, so this plain pointer
    // creates no ownership cycle.
    streams->wake = [flusher = streams->flusher.get()](double seconds) { flusher->after(seconds); };
    return streams;
}

EventStreams::EventStreams(Passkey, TokenCheck tokenCheck, Clock nowSeconds, Encode encoder)
    : check(std::move(tokenCheck)), now(std::move(nowSeconds)), encode(std::move(encoder)) {}

std::shared_ptr<EventStreams::Stream> EventStreams::open(std::shared_ptr<SSEConnection> sse,
                                                         std::string token, double validUntil) {
    auto stream = std::make_shared<Stream>(std::move(sse), std::move(token), validUntil);
    std::lock_guard hold(lock);
    _streams.push_back(stream);
    return stream;
}

void EventStreams::release(Stream& stream) {
    stream.gate.release(*stream.sse);
}

void EventStreams::close(const Stream& stream) {
    std::lock_guard hold(lock);
    std::erase_if(_streams, [&](const auto& open) { return open.get() == &stream; });
}

std::size_t EventStreams::size() const {
    std::lock_guard hold(lock);
    return _streams.size();
}

void EventStreams::forward(const ShowEvent& event) {
    // With no stream open nothing is held or written (a long queue's full state is not copied):
    // a stream that opens later is primed with the state as it is by then.
    if (size() == 0) {
        return;
    }
    std::lock_guard order(orderLock);
    const double at = now();
    const bool fullState = event.name == FULL_STATE;
    // After a full state at 10.00 s, one at 10.10 s is held, and so is any event that follows it
    // before the flush. With nothing held, one at 10.25 s goes straight out.
    if (!_held.empty() || (fullState && at < _lastFullStateAt + FULL_STATE_INTERVAL_SECONDS)) {
        hold(event, at);
        return;
    }
    write(event, at);
}

void EventStreams::hold(const ShowEvent& event, double at) {
    if (event.name == FULL_STATE) {
        std::erase_if(_held, [](const ShowEvent& held) { return held.name == FULL_STATE; });
    }
    _held.push_back(event);
    // One wake-up serves everything held; flushHeld clears the mark so that the next held event
    // asks again. With the last full state at 10 s, an event held at 10.1 s asks for 0.15 s.
    if (!_wakeAsked) {
        _wakeAsked = true;
        // Clamped: a clock set back must not hold the events for as long as it went back.
        wake(std::clamp(_lastFullStateAt + FULL_STATE_INTERVAL_SECONDS - at, 0.0,
                        FULL_STATE_INTERVAL_SECONDS));
    }
}

void EventStreams::flushHeld() {
    std::lock_guard order(orderLock);
    _wakeAsked = false;
    std::vector<ShowEvent> held;
    held.swap(_held);
    const double at = now();
    for (const ShowEvent& event : held) {
        write(event, at);
    }
}

void EventStreams::write(const ShowEvent& event, double at) {
    if (event.name == FULL_STATE) {
        _lastFullStateAt = at;
    }
    std::vector<std::shared_ptr<Stream>> open;
    {
        std::lock_guard hold(lock);
        // Copied so that the list is not locked during the writes: close takes the same lock, and
        // the shared pointers keep a stream alive even if it is removed meanwhile.
        open = _streams;
    }
    if (open.empty()) {
        return;
    }
    const std::optional<std::string> data = encode(event);
    if (!data) {
        return;
    }
    const bool tokensChanged = event.name == "config:updated";
    for (const auto& stream : open) {
        // Renewed before the expiry test below, so that a token ended by this very change does not
        // receive the new configuration.
        if (tokensChanged) {
            stream->validUntil = check(stream->token);
        }
        if (stream->sse->unsentBytes() > MAX_UNSENT_BYTES) {
            stream->sse->abort();
            continue;
        }
        if (at >= stream->validUntil) {
            stream->sse->end();
            continue;
        }
        stream->gate.record(event.name, *data, *stream->sse);
    }
}

} // namespace ambertide
