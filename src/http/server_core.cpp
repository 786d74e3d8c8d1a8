#include "http/server_core.hpp"

#include "core/log_line.hpp"
#include "http/endpoint.hpp"

#include <algorithm>

namespace ambertide::detail {

namespace {

constexpr std::size_t READ_SIZE = 262144;
// After answering a refusal or a Connection: close request, the client may still be sending (a
// photo behind a refused head). Closing at once would reset the connection and could destroy the
// answer before the client reads it, so its bytes are discarded for a short while first.
constexpr auto LINGER_TIME = std::chrono::seconds(2);

// Marks a request answered once the first message of its answer (the response, or a stream's
// head) has been written, or once its reply is gone without answering.
class AnswerMark {
public:
    explicit AnswerMark(std::weak_ptr<Connection> answering) : connection(std::move(answering)) {}
    ~AnswerMark() { set(); }
    AnswerMark(const AnswerMark&) = delete;
    AnswerMark& operator=(const AnswerMark&) = delete;

    void set() {
        if (marked.exchange(true)) {
            return;
        }
        if (auto target = connection.lock()) {
            target->answerWritten();
        }
    }

private:
    const std::weak_ptr<Connection> connection;
    std::atomic<bool> marked{false};
};

// One request's place in line. Let go before its answer ended (a reply dropped unanswered, an
// event stream given up), it ends the connection after the answers before it: the answers behind
// it would otherwise wait for ever, or be taken by the client for its own.
struct AnswerPlace {
    std::atomic<bool> ended{false};
    std::function<void()> ifLeftOpen;

    ~AnswerPlace() {
        if (!ended && ifLeftOpen) {
            ifLeftOpen();
        }
    }
};

} // namespace

ServerCore::ServerCore(std::shared_ptr<ServerRuntime> serverRuntime, std::uint16_t port,
                       NWHTTPServer::Handler requestHandler, std::optional<std::string> type,
                       std::optional<std::string> name, std::map<std::string, std::string> txt,
                       HeadRefusal refusal, ServerLimits serverLimits)
    : runtime(std::move(serverRuntime)), requestedPort(port),
      handler(std::make_shared<const NWHTTPServer::Handler>(std::move(requestHandler))),
      headRefusal(std::move(refusal)), serviceType(std::move(type)), serviceName(std::move(name)),
      txtRecord(std::move(txt)), limits(serverLimits), readBuffer(READ_SIZE),
      acceptTimer(runtime->delegateQueue),
      budget(limits.maxBufferedBodyBytes, limits.maxFileBodyBytes),
      bodyCheckTimer(runtime->delegateQueue),
      batchQueue(asio::make_strand(runtime->pool.get_executor())),
      bodyToFile(
          [plan = limits.bodyPlan, fromBytes = limits.bodyFileFromBytes,
           folder = !limits.bodyFolder.empty()](const HTTPRequest& head, std::int64_t length) {
              return folder && plan && static_cast<std::uint64_t>(length) >= fromBytes &&
                     plan(head).toFile;
          }) {}

std::uint16_t ServerCore::start() {
    if (!runOnReceiveThread([this] { listen(); })) {
        throw std::system_error(asio::error::operation_aborted, "The server was stopped");
    }
    return listeningPort.load();
}

void ServerCore::openAcceptor(const asio::ip::tcp::endpoint& endpoint, bool dualStack) {
    auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(runtime->delegateQueue);
    acceptor->open(endpoint.protocol());
    if (dualStack) {
        acceptor->set_option(asio::ip::v6_only(false));
    }
    if (endpoint.port() != 0) {
        acceptor->set_option(asio::socket_base::reuse_address(true));
    }
    acceptor->bind(endpoint);
    acceptor->listen(asio::socket_base::max_listen_connections);
    acceptors.push_back(std::move(acceptor));
}

void ServerCore::listen() {
    if (stopped) {
        throw std::system_error(asio::error::operation_aborted, "The server was stopped");
    }
    if (started) {
        return;
    }
    applyDescriptorLimit();
    // One dual-stack socket takes IPv4 and IPv6; machines without IPv6 fall back to IPv4 alone.
    try {
        openAcceptor({asio::ip::address_v6::any(), requestedPort}, true);
    } catch (const std::system_error& error) {
        if (error.code() != asio::error::address_family_not_supported &&
            error.code() != std::errc::address_not_available) {
            throw;
        }
        acceptors.clear();
        openAcceptor({asio::ip::address_v4::any(), requestedPort}, false);
    }
    started = true;
    listeningPort = acceptors.front()->local_endpoint().port();
    for (auto& acceptor : acceptors) {
        acceptNext(*acceptor);
    }
    if (serviceType) {
        advertiser =
            std::make_unique<DnsSdAdvertiser>(*serviceType, serviceName, txtRecord, listeningPort);
    }
}

void ServerCore::acceptNext(asio::ip::tcp::acceptor& acceptor) {
    acceptor.async_accept(
        [weak = weak_from_this(), &acceptor](asio::error_code error, asio::ip::tcp::socket socket) {
            auto self = weak.lock();
            if (!self || self->stopped || error == asio::error::operation_aborted) {
                return;
            }
            if (!error) {
                self->accept(std::move(socket));
            }
            // Out of descriptors the listener stays readable: retrying at once would spin.
            if (error == asio::error::no_descriptors || error == std::errc::too_many_files_open ||
                error == std::errc::too_many_files_open_in_system ||
                error == asio::error::no_buffer_space || error == asio::error::no_memory) {
                self->pauseAccepting(self->limits.acceptPause);
            } else if (self->socketsOpen >= self->limits.maxConnections) {
                self->pauseAccepting(std::chrono::milliseconds::zero());
            }
            if (!self->acceptPaused) {
                self->acceptNext(acceptor);
            }
        });
}

void ServerCore::accept(asio::ip::tcp::socket socket) {
    asio::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    socket.non_blocking(true, ignored);
    auto connection = std::make_shared<Connection>(std::move(socket), runtime->writesFromOutside);
    connection->remote = describeEndpoint(connection->socket);
    if (!admit(connection)) {
        return;
    }
    connections.add(
        {connection,
         std::make_shared<Parser>(headRefusal, bodyToFile),
         std::make_shared<HandlerQueue>(asio::make_strand(runtime->pool.get_executor())),
         {}});
    armDeadline(connection);
    awaitReadable(connection);
}

void ServerCore::awaitReadable(const std::shared_ptr<Connection>& connection) {
    // Waiting for readiness instead of reading into a per-connection buffer keeps hundreds of idle
    // event streams cheap: one read buffer serves every connection.
    connection->socket.async_wait(asio::ip::tcp::socket::wait_read,
                                  [weak = weak_from_this(), connection](asio::error_code error) {
                                      if (auto self = weak.lock()) {
                                          self->receiveMore(connection, error);
                                      }
                                  });
}

void ServerCore::receiveMore(const std::shared_ptr<Connection>& connection,
                             asio::error_code error) {
    const auto state = connections.find(*connection);
    if (!state) {
        return;
    }
    if (error) {
        drop(connection);
        return;
    }
    const std::size_t received = connection->socket.read_some(asio::buffer(readBuffer), error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
        awaitReadable(connection);
        return;
    }
    if (error || received == 0) {
        drop(connection);
        return;
    }
    connection->bytesRead += received;
    state->parser->append(std::string_view(readBuffer.data(), received));
    readOn(connection, *state);
}

void ServerCore::readOn(const std::shared_ptr<Connection>& connection,
                        const ConnectedState& state) {
    Parser& parser = *state.parser;
    do {
        if (!drain(connection, state) || !reserveBody(connection, parser)) {
            return;
        }
        // A body just given its file may be in it whole already.
    } while (parser.awaitedFileBodyReady());
    // A body in progress may take its time as long as it keeps coming; a head may not.
    if (parser.awaitedBody()) {
        armDeadline(connection);
    }
    awaitReadable(connection);
}

bool ServerCore::drain(const std::shared_ptr<Connection>& connection, const ConnectedState& state) {
    while (true) {
        Parser::Outcome outcome = state.parser->next();
        switch (outcome.kind) {
        case Parser::Outcome::Kind::request: {
            releaseBody(connection);
            outcome.request.remoteAddressDescription = connection->remote;
            const bool last = outcome.request.asksToClose();
            dispatch(connection, std::move(outcome.request), state.handlerQueue);
            if (last) {
                // Nothing behind it is read or answered: the connection ends after its answer.
                return false;
            }
            break;
        }
        case Parser::Outcome::Kind::refused:
            releaseBody(connection);
            refuse(connection, std::move(outcome.response));
            return false;
        case Parser::Outcome::Kind::incomplete:
            return true;
        }
    }
}

// The refusal goes out after the answers of the requests before it, then the connection closes.
void ServerCore::refuse(const std::shared_ptr<Connection>& connection, HTTPResponse response) {
    if (!connections.find(*connection)) {
        return;
    }
    std::string head = serializeHead(response, false);
    connection->write(
        connection->nextPlace++,
        OutgoingMessage{std::move(head), std::move(response.body), nullptr, nullptr, true},
        [weak = weak_from_this(), connection] { dropAfterAnswer(weak, connection); }, true);
}

SerialSender::Perform ServerCore::performFor(const std::weak_ptr<ServerCore>& server,
                                             const std::weak_ptr<Connection>& connection,
                                             std::uint64_t place) {
    auto mark = std::make_shared<AnswerMark>(connection);
    auto inLine = std::make_shared<AnswerPlace>();
    inLine->ifLeftOpen = [server, connection, place] {
        auto self = server.lock();
        auto target = connection.lock();
        if (self && target) {
            target->endLineAt(place);
            target->write(
                place, OutgoingMessage{{}, {}, nullptr, nullptr, true},
                [server, target] { dropAfterAnswer(server, target); },
                self->runtime->onOwnThread());
        }
    };
    return [server, connection, place, mark, inLine](OutgoingMessage message,
                                                     std::function<void()> done) {
        // Holding the server for the write keeps its receive queue alive until the write is done.
        auto self = server.lock();
        auto target = connection.lock();
        if (!self || !target) {
            done();
            return;
        }
        if (message.endsAnswer) {
            inLine->ended = true;
        }
        target->write(
            place, std::move(message),
            [mark, done = std::move(done)] {
                done();
                mark->set();
            },
            self->runtime->onOwnThread());
    };
}

void ServerCore::dispatch(const std::shared_ptr<Connection>& connection, HTTPRequest request,
                          const std::shared_ptr<HandlerQueue>& handlerQueue) {
    connection->expectAnswer();
    const std::uint64_t place = connection->nextPlace++;
    if (dispatchBatch.empty()) {
        // Runs once the ready connections of this turn of the receive loop have been read.
        asio::post(runtime->delegateQueue, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->handOutBatch();
            }
        });
    }
    dispatchBatch.push_back({handlerQueue, connection, std::move(request), place});
}

// The requests of one turn leave the receive thread together: in one task on a handler thread,
// which hands each to its connection's queue and wakes the other handler threads, so the receive
// thread pays at most one wake-up per turn instead of one per request. A lone request goes
// straight to its queue when no earlier batch is still being handed out.
void ServerCore::handOutBatch() {
    if (dispatchBatch.size() == 1 && batchesInFlight.load(std::memory_order_acquire) == 0) {
        handOut(weak_from_this(), handler, dispatchBatch.front());
        dispatchBatch.clear();
        return;
    }
    batchesInFlight.fetch_add(1, std::memory_order_relaxed);
    asio::post(batchQueue, [weak = weak_from_this(), handler = handler,
                            batch = std::move(dispatchBatch)]() mutable {
        for (PendingCall& call : batch) {
            handOut(weak, handler, call);
        }
        if (auto self = weak.lock()) {
            self->batchesInFlight.fetch_sub(1, std::memory_order_release);
        }
    });
    dispatchBatch.clear();
}

// Each reply is made on the handler thread: what it allocates is freed there too, away from the
// receive thread.
void ServerCore::handOut(const std::weak_ptr<ServerCore>& weak,
                         const std::shared_ptr<const NWHTTPServer::Handler>& handler,
                         PendingCall& call) {
    asio::post(*call.handlerQueue,
               [weak, handler, connection = std::move(call.connection),
                request = std::move(call.request), place = call.place]() mutable {
                   if (weak.expired()) {
                       return;
                   }
                   const auto reply = makeReply(weak, connection, request, place);
                   try {
                       (*handler)(std::move(request), reply);
                   } catch (const std::exception& error) {
                       writeLog(std::string("[LAN] request handler failed: ") + error.what());
                       reply->respond(errorAnswer(500, error.what()));
                   } catch (...) {
                       writeLog("[LAN] request handler failed");
                       reply->respond(errorAnswer(500, "Internal error"));
                   }
               });
}

std::shared_ptr<HTTPReply> ServerCore::makeReply(const std::weak_ptr<ServerCore>& weak,
                                                 const std::weak_ptr<Connection>& weakConnection,
                                                 const HTTPRequest& request, std::uint64_t place) {
    auto onClose = [weak, weakConnection] {
        if (auto target = weakConnection.lock()) {
            dropAfterAnswer(weak, target);
        }
    };
    auto registerSSE = [weak, weakConnection](std::shared_ptr<SSEConnection> sse) {
        auto self = weak.lock();
        auto target = weakConnection.lock();
        // A stream whose connection is already gone is closed at once.
        if (!self || !target || !self->connections.addStream(*target, sse)) {
            sse->close();
        }
    };
    return std::make_shared<HTTPReply>(
        SerialSender::create(performFor(weak, weakConnection, place)), request, std::move(onClose),
        std::move(registerSSE));
}

// A write completes on whichever thread finished it (a pool thread when the answer was queued
// behind another one, also when that write failed); the drop and the socket's closing belong to
// the receive thread.
void ServerCore::dropAfterAnswer(const std::weak_ptr<ServerCore>& server,
                                 const std::shared_ptr<Connection>& connection) {
    if (auto self = server.lock()) {
        asio::dispatch(self->runtime->delegateQueue, [server, connection] {
            if (auto core = server.lock()) {
                core->drop(connection, true);
            }
        });
    }
}

void ServerCore::drop(const std::shared_ptr<Connection>& connection, bool afterAnswer) {
    if (auto state = connections.remove(*connection)) {
        endConnection(std::move(*state), afterAnswer);
    }
}

void ServerCore::endConnection(ConnectedState state, bool afterAnswer) {
    for (const auto& stream : state.streams) {
        stream->close();
    }
    const std::shared_ptr<Connection>& connection = state.connection;
    connection->deadline->cancel();
    releaseBody(connection);
    connection->shutDown([weak = weak_from_this(), connection, afterAnswer] {
        if (auto self = weak.lock()) {
            self->closeSocket(connection, afterAnswer);
        } else {
            asio::error_code ignored;
            connection->socket.close(ignored);
        }
    });
}

void ServerCore::closeSocket(const std::shared_ptr<Connection>& connection, bool afterAnswer) {
    if (!afterAnswer || stopped) {
        closeNow(connection);
        return;
    }
    asio::error_code ignored;
    connection->socket.shutdown(asio::socket_base::shutdown_send, ignored);
    lingering.push_back(connection);
    connection->linger = std::make_unique<asio::steady_timer>(runtime->delegateQueue, LINGER_TIME);
    connection->linger->async_wait([weak = weak_from_this(), connection](asio::error_code) {
        if (auto self = weak.lock()) {
            self->finishLinger(connection);
        }
    });
    discardUntilClosed(connection);
}

void ServerCore::discardUntilClosed(const std::shared_ptr<Connection>& connection) {
    connection->socket.async_wait(
        asio::ip::tcp::socket::wait_read,
        [weak = weak_from_this(), connection](asio::error_code error) {
            auto self = weak.lock();
            if (!self || !connection->socket.is_open()) {
                return;
            }
            // A few reads per turn, so a fast sender does not hold up the other connections.
            for (int reads = 0; !error && reads < 8; ++reads) {
                connection->socket.read_some(asio::buffer(self->readBuffer), error);
            }
            if (!error || error == asio::error::would_block || error == asio::error::try_again) {
                self->discardUntilClosed(connection);
            } else {
                self->finishLinger(connection);
            }
        });
}

void ServerCore::finishLinger(const std::shared_ptr<Connection>& connection) {
    if (std::erase(lingering, connection) == 0) {
        return;
    }
    connection->linger->cancel();
    closeNow(connection);
}

void ServerCore::stop() {
    // Refused only once the threads were told to end, which follows a closing.
    runOnReceiveThread([this] { closeAll(); });
    runtime->halt();
}

void ServerCore::closeAll() {
    if (stopped) {
        return; // a close handler that stops the server again
    }
    stopped = true;
    for (auto& state : connections.takeAll()) {
        // Ended at once: the closing of a socket that a handler thread is still writing to waits
        // for that write, and the threads that would finish it are about to end.
        asio::error_code ignored;
        state.connection->socket.shutdown(asio::socket_base::shutdown_both, ignored);
        endConnection(std::move(state), false);
    }
    for (auto lingered = lingering; const auto& connection : lingered) {
        finishLinger(connection);
    }
    acceptTimer.cancel();
    bodyCheckTimer.cancel();
    for (auto& acceptor : acceptors) {
        asio::error_code ignored;
        acceptor->close(ignored);
    }
    advertiser.reset();
}

} // namespace ambertide::detail
