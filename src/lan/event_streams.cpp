#include "lan/event_streams.hpp"

#include <algorithm>

namespace ambertide {

EventStreams::EventStreams(TokenCheck tokenCheck, Clock nowSeconds)
    : check(std::move(tokenCheck)), now(std::move(nowSeconds)) {}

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

void EventStreams::forward(const ShowEvent& event, const PhotoLookup& photos) {
    std::vector<std::shared_ptr<Stream>> open;
    {
        std::lock_guard hold(lock);
        open = _streams;
    }
    if (open.empty()) {
        return;
    }
    const std::string data = eventData(event, photos);
    const bool tokensChanged = event.name == "config:updated";
    const double at = now();
    for (const auto& stream : open) {
        if (tokensChanged) {
            stream->validUntil = check(stream->token);
        }
        if (at >= stream->validUntil) {
            stream->sse->end();
            continue;
        }
        stream->gate.record(event.name, data, *stream->sse);
    }
}

} // namespace ambertide
