#pragma once
// The LAN's open event streams and the one way the show's events reach them: each event is
// encoded once and written to every stream whose token still holds. Full states, the largest
// events, go out at most once per FULL_STATE_INTERVAL_SECONDS: one that comes sooner waits, the
// latest in place of any older one, and the events after it wait behind it so that none is
// overtaken by an older state. A stream that falls MAX_UNSENT_BYTES behind is closed; its client
// opens a new one and starts from a fresh full state.
// Owned by the LAN server through `create`; safe from any thread. `lock` guards the list only;
// `orderLock` the held events and every write, so that the streams see the events in one order.
// Events are written on the thread that published them, held ones on the flusher's thread.

#include "http/sse_connection.hpp"
#include "lan/delayed_call.hpp"
#include "lan/prime_gate.hpp"
#include "state/show_event.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ambertide {

class EventStreams : public std::enable_shared_from_this<EventStreams> {
public:
    // Until when a token is let in, in the clock's seconds; asked again whenever the
    // configuration changes, since a new PIN or session length may end it.
    using TokenCheck = std::function<double(const std::string& token)>;
    using Clock = std::function<double()>;
    // The event's data as the streams carry it; nothing once the show is gone.
    using Encode = std::function<std::optional<std::string>(const ShowEvent& event)>;
    // Has `flushHeld` called after the seconds given.
    using Wake = std::function<void(double seconds)>;

    static constexpr double FULL_STATE_INTERVAL_SECONDS = 0.25;
    static constexpr std::size_t MAX_UNSENT_BYTES = 4194304;

    struct Stream {
        Stream(std::shared_ptr<SSEConnection> connection, std::string bearer, double until)
            : sse(std::move(connection)), token(std::move(bearer)), validUntil(until) {}

        const std::shared_ptr<SSEConnection> sse;
        const std::string token;
        std::atomic<double> validUntil;
        PrimeGate gate;
    };

    // Without `wake`, held events are written by a thread of the streams' own.
    static std::shared_ptr<EventStreams> create(TokenCheck tokenCheck, Clock nowSeconds,
                                                Encode encode, Wake wake = {});

    // Registers a stream; the events that arrive from now on wait in its gate until `release`.
    std::shared_ptr<Stream> open(std::shared_ptr<SSEConnection> sse, std::string token,
                                 double validUntil);
    // After the stream's initial events: what waited follows, then every event as it comes.
    static void release(Stream& stream);
    void close(const Stream& stream);
    std::size_t size() const;

    // Writes the event to every open stream, or holds it as above. A stream whose token no
    // longer holds ends instead, before the event.
    void forward(const ShowEvent& event);
    // Writes the events held.
    void flushHeld();

private:
    struct Passkey {};

public:
    EventStreams(Passkey, TokenCheck tokenCheck, Clock nowSeconds, Encode encode);

private:
    void hold(const ShowEvent& event, double at);
    // Callers hold `orderLock`.
    void write(const ShowEvent& event, double at);

    const TokenCheck check;
    const Clock now;
    const Encode encode;
    Wake wake;
    std::unique_ptr<DelayedCall> flusher;

    mutable std::mutex lock;
    std::vector<std::shared_ptr<Stream>> _streams;

    std::mutex orderLock;
    std::vector<ShowEvent> _held;
    bool _wakeAsked = false;
    double _lastFullStateAt = -std::numeric_limits<double>::infinity();
};

} // namespace ambertide
