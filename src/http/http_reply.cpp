/*
 * Answers one request either with a single response or by opening an event stream, whichever is
 * asked for first. A flag under the mutex settles that choice, and sending happens after the mutex
 * is released. All output goes through the shared sender. The close callback travels with a
 * response that ends the connection, or with the stream.
 */
#include "http/http_reply.hpp"

#include <cassert>

namespace ambertide {

HTTPReply::HTTPReply(std::shared_ptr<SerialSender> replySender, const HTTPRequest& request,
                     std::function<void()> closeCallback,
                     std::function<void(std::shared_ptr<SSEConnection>)> sseRegistration)
    : sender(std::move(replySender)), onClose(std::move(closeCallback)),
      registerSSE(std::move(sseRegistration)) {
    keepAlive = !request.asksToClose();
    headOnly = request.method == "HEAD";
}

void HTTPReply::respond(HTTPResponse response) {
    {
        std::lock_guard hold(lock);
        // A second answer is dropped silently, so two threads may race to respond and one wins.
        if (_modeChosen) {
            return;
        }
        _modeChosen = true;
    }
    std::function<void()> completion;
    // On a kept connection the completion stays empty, so finishing this answer does not trigger
    // the close callback.
    if (!keepAlive) {
        completion = onClose;
    }
    std::string head = serializeHead(response, keepAlive);
    if (headOnly) {
        // The head says how long the body would be; the client reads no body after it.
        sender->send({std::move(head), {}, nullptr, nullptr, true}, std::move(completion));
        return;
    }
    sender->send(
        {std::move(head), std::move(response.body), std::move(response.file), nullptr, true},
        std::move(completion));
}

std::shared_ptr<SSEConnection> HTTPReply::startStream(std::string_view contentType) {
    bool used = false;
    {
        std::lock_guard hold(lock);
        used = _modeChosen;
        _modeChosen = true;
    }
    assert(!used && "Reply already used");
    if (used) {
        // Release builds hand back a stream that is already closed and writes nothing.
        auto closed = std::make_shared<SSEConnection>(sender);
        closed->close();
        return closed;
    }
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: ";
    head += contentType;
    head += "\r\nCache-Control: no-cache\r\nConnection: keep-alive\r\n\r\n";
    // Handed over before the stream object exists, so no event can be sent ahead of the head.
    sender->send(std::move(head));

    auto stream = std::make_shared<SSEConnection>(sender, onClose);
    {
        // The stream is recorded before it is registered, and the lock is released first so that
        // the callback does not run while holding it.
        std::lock_guard hold(lock);
        _activeSSE = stream;
    }
    if (registerSSE) {
        registerSSE(stream);
    }
    return stream;
}

} // namespace ambertide
