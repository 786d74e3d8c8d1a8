/*
 * Events pass through one flag and one buffer under a shared lock: they are appended until a
 * release finds the buffer empty and opens the gate.
 */
#include "lan/prime_gate.hpp"

namespace ambertide {

void PrimeGate::record(const std::string& name, const std::string& dataJSON, SSEConnection& sse) {
    {
        std::lock_guard hold(lock);
        if (!_primed) {
            _buffered.emplace_back(name, dataJSON);
            return;
        }
    }
    sse.send(name, dataJSON);
}

void PrimeGate::release(SSEConnection& sse) {
    while (true) {
        std::vector<std::pair<std::string, std::string>> batch;
        {
            std::lock_guard hold(lock);
            // Testing and opening under one lock leaves no moment in which an event could be
            // buffered after the last batch and stay there unsent.
            if (_buffered.empty()) {
                _primed = true;
                return;
            }
            batch.swap(_buffered);
        }
        for (const auto& [name, dataJSON] : batch) {
            sse.send(name, dataJSON);
        }
    }
}

} // namespace ambertide
