// The one handle through which the application answers a request: a response or an event stream.
// Safe from any thread; the first `respond` or `startStream` wins. Callbacks given by the server
// run outside the reply's lock.
#pragma once

#include "http/http_message.hpp"
#include "http/serial_sender.hpp"
#include "http/sse_connection.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace ambertide {

class HTTPReply {
public:
    HTTPReply(std::shared_ptr<SerialSender> replySender, const HTTPRequest& request,
              std::function<void()> closeCallback,
              std::function<void(std::shared_ptr<SSEConnection>)> sseRegistration);

    // Writes the response once (only its head for a HEAD request); a request that asked for
    // Connection: close is dropped after it. Later calls do nothing.
    void respond(HTTPResponse response);
    // Writes the open-ended stream head and returns the stream. Only valid on an unused reply.
    std::shared_ptr<SSEConnection> startStream(std::string_view contentType);

private:
    std::shared_ptr<SerialSender> sender;
    bool keepAlive; // from the request's Connection header; the request itself is not kept
    bool headOnly;  // a HEAD request
    std::function<void()> onClose;
    std::function<void(std::shared_ptr<SSEConnection>)> registerSSE;
    std::mutex lock;
    bool _modeChosen = false;
    std::shared_ptr<SSEConnection> _activeSSE;
};

} // namespace ambertide
