// One server-sent-event stream over a request's sender.
// Every call is safe from any thread; close handlers run once, outside the lock, on the thread that
// closes the stream (the server's receive queue when the connection goes away).
#pragma once

#include "http/serial_sender.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

class SSEConnection {
public:
    // `endConnection` closes the stream's connection; without it `end` only closes the stream.
    explicit SSEConnection(std::shared_ptr<SerialSender> eventSender,
                           std::function<void()> endConnection = {});

    // Writes "event: NAME", "data: JSON" and an empty line as one write; nothing once closed.
    void send(std::string_view event, std::string_view dataJSON);
    // Marks the stream closed and runs the close handlers; does not close the connection itself.
    void close();
    // Runs the handler at close, or at once when the stream is already closed.
    void addCloseHandler(std::function<void()> handler);
    // Closes the stream, then its connection once every event sent before has been written: the
    // client sees the stream end.
    void end();
    // Closes the stream and its connection at once, dropping the events not yet written: a
    // client that stopped reading holds no more of them.
    void abort();
    bool isOpen();
    // The bytes of the events sent that are not yet written to the connection.
    std::size_t unsentBytes() const { return unsent->load(); }

private:
    // Whether this call closed the stream.
    bool closeOnce();

    std::shared_ptr<SerialSender> sender;
    std::function<void()> closeConnection;
    // Shared with the writes in flight, which may finish after the stream is gone.
    const std::shared_ptr<std::atomic<std::size_t>> unsent =
        std::make_shared<std::atomic<std::size_t>>(0);
    std::mutex lock;
    bool _open = true;
    std::vector<std::function<void()>> _closeHandlers;
};

} // namespace ambertide
