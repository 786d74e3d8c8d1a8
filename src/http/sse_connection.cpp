#include "http/sse_connection.hpp"

namespace ambertide {

SSEConnection::SSEConnection(std::shared_ptr<SerialSender> eventSender,
                             std::function<void()> endConnection)
    : sender(std::move(eventSender)), closeConnection(std::move(endConnection)) {}

namespace {

// The last event framed on this thread, kept until the next one. An event published to many
// streams is framed once and its bytes shared by all their writes, instead of a copy per stream.
struct LastFrame {
    std::string event;
    std::string dataJSON;
    std::shared_ptr<const std::string> bytes;
};

std::shared_ptr<const std::string> frameOf(std::string_view event, std::string_view dataJSON) {
    thread_local LastFrame last;
    if (last.bytes && last.event == event && last.dataJSON == dataJSON) {
        return last.bytes;
    }
    auto frame = std::make_shared<std::string>();
    frame->reserve(event.size() + dataJSON.size() + 16);
    *frame += "event: ";
    *frame += event;
    *frame += "\ndata: ";
    *frame += dataJSON;
    *frame += "\n\n";
    last = {std::string(event), std::string(dataJSON), std::move(frame)};
    return last.bytes;
}

} // namespace

void SSEConnection::send(std::string_view event, std::string_view dataJSON) {
    {
        std::lock_guard hold(lock);
        if (!_open) {
            return;
        }
    }
    std::shared_ptr<const std::string> frame = frameOf(event, dataJSON);
    const std::size_t size = frame->size();
    unsent->fetch_add(size);
    sender->send(OutgoingMessage{{}, {}, nullptr, std::move(frame)},
                 [unsent = unsent, size] { unsent->fetch_sub(size); });
}

void SSEConnection::close() {
    closeOnce();
}

bool SSEConnection::closeOnce() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard hold(lock);
        if (!_open) {
            return false;
        }
        _open = false;
        handlers.swap(_closeHandlers);
    }
    for (auto& handler : handlers) {
        handler();
    }
    return true;
}

void SSEConnection::end() {
    // Only the call that closed the stream ends the connection.
    if (closeOnce() && closeConnection) {
        // An empty write behind the events already queued: the connection ends after them.
        sender->send(std::string(), closeConnection);
    }
}

void SSEConnection::abort() {
    if (closeOnce() && closeConnection) {
        closeConnection();
    }
}

void SSEConnection::addCloseHandler(std::function<void()> handler) {
    {
        std::lock_guard hold(lock);
        if (_open) {
            _closeHandlers.push_back(std::move(handler));
            return;
        }
    }
    handler();
}

bool SSEConnection::isOpen() {
    std::lock_guard hold(lock);
    return _open;
}

} // namespace ambertide
