#pragma once
// Holds back the show's events for one new event stream until its initial state is written.
// Safe from any thread: `record` runs on whatever thread publishes an event; `lock` is held only
// to test `_primed` or to take the buffered events, never while writing.

#include "http/sse_connection.hpp"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ambertide {

class PrimeGate {
public:
    // Writes the event at once when the stream is primed, else keeps it for `release`.
    void record(const std::string& name, const std::string& dataJSON, SSEConnection& sse);
    // After the initial events: writes what was kept, in arrival order, then lets events
    // through as they come. Nothing recorded meanwhile can overtake a kept event.
    void release(SSEConnection& sse);

private:
    std::mutex lock;
    bool _primed = false;
    std::vector<std::pair<std::string, std::string>> _buffered;
};

} // namespace ambertide
