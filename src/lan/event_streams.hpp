#pragma once
// The LAN's open event streams and the one way the show's events reach them: each event is
// encoded once and written to every stream whose token still holds. Owned by the LAN server;
// safe from any thread. `lock` guards the list only: events are written outside it, on the thread
// that published them, and each stream keeps its own order through its gate and its sender.

#include "http/sse_connection.hpp"
#include "lan/prime_gate.hpp"
#include "lan/wire_json.hpp"
#include "state/show_event.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ambertide {

class EventStreams {
public:
    // Until when a token is let in, in the clock's seconds; asked again whenever the
    // configuration changes, since a new PIN or session length may end it.
    using TokenCheck = std::function<double(const std::string& token)>;
    using Clock = std::function<double()>;

    struct Stream {
        Stream(std::shared_ptr<SSEConnection> connection, std::string bearer, double until)
            : sse(std::move(connection)), token(std::move(bearer)), validUntil(until) {}

        const std::shared_ptr<SSEConnection> sse;
        const std::string token;
        std::atomic<double> validUntil;
        PrimeGate gate;
    };

    EventStreams(TokenCheck tokenCheck, Clock nowSeconds);

    // Registers a stream; the events that arrive from now on wait in its gate until `release`.
    std::shared_ptr<Stream> open(std::shared_ptr<SSEConnection> sse, std::string token,
                                 double validUntil);
    // After the stream's initial events: what waited follows, then every event as it comes.
    static void release(Stream& stream);
    void close(const Stream& stream);
    std::size_t size() const;

    // Writes the event to every open stream, encoded once. A stream whose token no longer holds
    // ends instead, before the event.
    void forward(const ShowEvent& event, const PhotoLookup& photos);

private:
    const TokenCheck check;
    const Clock now;
    mutable std::mutex lock;
    std::vector<std::shared_ptr<Stream>> _streams;
};

} // namespace ambertide
