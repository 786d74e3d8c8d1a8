#include "http/sse_connection.hpp"

namespace ambertide {

SSEConnection::SSEConnection(std::shared_ptr<SerialSender> eventSender)
    : sender(std::move(eventSender)) {}

void SSEConnection::send(std::string_view event, std::string_view dataJSON) {
    {
        std::lock_guard hold(lock);
        if (!_open) {
            return;
        }
    }
    std::string frame;
    frame.reserve(event.size() + dataJSON.size() + 16);
    frame += "event: ";
    frame += event;
    frame += "\ndata: ";
    frame += dataJSON;
    frame += "\n\n";
    sender->send(std::move(frame));
}

void SSEConnection::close() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard hold(lock);
        if (!_open) {
            return;
        }
        _open = false;
        handlers.swap(_closeHandlers);
    }
    for (auto& handler : handlers) {
        handler();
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
