// The open connections of one NWHTTPServer, each with its parser, handler queue and event
// streams: the one list that `stop` closes. Safe from any thread; the lock guards only the map and
// is never held while a stream closes or a connection is written.
#pragma once

#include "http/http_parser.hpp"
#include "http/server_connection.hpp"
#include "http/sse_connection.hpp"

#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ambertide::detail {

using HandlerQueue = asio::strand<asio::thread_pool::executor_type>;

struct ConnectedState {
    std::shared_ptr<Connection> connection;
    std::shared_ptr<Parser> parser;
    std::shared_ptr<HandlerQueue> handlerQueue;
    // Usually one; a client may ask for a stream again on the same connection, and each one must
    // close with it.
    std::vector<std::shared_ptr<SSEConnection>> streams;
};

class ConnectionRegistry {
public:
    void add(ConnectedState state);
    // A copy of the connection's entry; none once it was removed.
    std::optional<ConnectedState> find(const Connection& connection);
    // Records a stream with its connection; false when the connection is gone already.
    bool addStream(const Connection& connection, std::shared_ptr<SSEConnection> stream);
    std::optional<ConnectedState> remove(const Connection& connection);
    // Empties the registry and hands back every entry.
    std::vector<ConnectedState> takeAll();

private:
    std::mutex connectionLock;
    std::unordered_map<const Connection*, ConnectedState> _connections;
};

} // namespace ambertide::detail
