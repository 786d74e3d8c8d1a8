// The machinery behind NWHTTPServer, shared by its source files. The receive thread
// (`delegateQueue`) owns listening, reading, parsing, timers and the connection limits; fields
// touched from other threads say which lock guards them.
#pragma once

#include "http/connection_registry.hpp"
#include "http/dns_sd_advertiser.hpp"
#include "http/http_server.hpp"
#include "http/server_connection.hpp"
#include "http/server_runtime.hpp"

#include <asio.hpp>
#include <atomic>
#include <deque>
#include <future>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ambertide::detail {

// A parsed request on its way to its connection's handler queue, with its answer's place in line.
struct PendingCall {
    std::shared_ptr<HandlerQueue> handlerQueue;
    std::weak_ptr<Connection> connection;
    HTTPRequest request;
    std::uint64_t place = 0;
};

class ServerCore : public std::enable_shared_from_this<ServerCore> {
public:
    ServerCore(std::shared_ptr<ServerRuntime> serverRuntime, std::uint16_t port,
               NWHTTPServer::Handler requestHandler, std::optional<std::string> type,
               std::optional<std::string> name, std::map<std::string, std::string> txt,
               HeadRefusal refusal, ServerLimits serverLimits);

    std::uint16_t start();
    // Closes everything once, then halts the runtime (joining its threads unless called on one).
    void stop();
    std::uint16_t boundPort() const { return listeningPort.load(); }

private:
    // Runs the work on the receive thread and waits for it; false once the threads were told to
    // end, when the work does not run.
    template <typename Work> bool runOnReceiveThread(Work work);

    // Listening and reading (server_core.cpp).
    void listen();
    void closeAll();
    void openAcceptor(const asio::ip::tcp::endpoint& endpoint, bool dualStack);
    void acceptNext(asio::ip::tcp::acceptor& acceptor);
    void accept(asio::ip::tcp::socket socket);
    void awaitReadable(const std::shared_ptr<Connection>& connection);
    void receiveMore(const std::shared_ptr<Connection>& connection, asio::error_code error);
    // Parses what the connection's parser holds, gives bodies their room, and reads on unless a
    // body waits for room or the connection ends.
    void readOn(const std::shared_ptr<Connection>& connection, const ConnectedState& state);
    bool drain(const std::shared_ptr<Connection>& connection, const ConnectedState& state);
    void refuse(const std::shared_ptr<Connection>& connection, HTTPResponse response);
    void dispatch(const std::shared_ptr<Connection>& connection, HTTPRequest request,
                  const std::shared_ptr<HandlerQueue>& handlerQueue);
    void handOutBatch();
    static void handOut(const std::weak_ptr<ServerCore>& server,
                        const std::shared_ptr<const NWHTTPServer::Handler>& handler,
                        PendingCall& call);
    static std::shared_ptr<HTTPReply> makeReply(const std::weak_ptr<ServerCore>& server,
                                                const std::weak_ptr<Connection>& connection,
                                                const HTTPRequest& request, std::uint64_t place);
    void drop(const std::shared_ptr<Connection>& connection, bool afterAnswer = false);
    // What dropping does once the connection has left the registry.
    void endConnection(ConnectedState state, bool afterAnswer);
    static void dropAfterAnswer(const std::weak_ptr<ServerCore>& server,
                                const std::shared_ptr<Connection>& connection);
    void discardUntilClosed(const std::shared_ptr<Connection>& connection);
    void finishLinger(const std::shared_ptr<Connection>& connection);
    void closeSocket(const std::shared_ptr<Connection>& connection, bool afterAnswer);
    static SerialSender::Perform performFor(const std::weak_ptr<ServerCore>& server,
                                            const std::weak_ptr<Connection>& connection,
                                            std::uint64_t place);

    // Limits on what clients hold (connection_limits.cpp).
    void applyDescriptorLimit();
    bool admit(const std::shared_ptr<Connection>& connection);
    void closeNow(const std::shared_ptr<Connection>& connection);
    void pauseAccepting(std::chrono::milliseconds pause);
    void resumeAccepting();
    // Restarts the connection's idle clock. The timer is not moved on every request: when it
    // fires, it looks at the connection and waits again for what is left.
    void armDeadline(const std::shared_ptr<Connection>& connection);
    void awaitDeadline(const std::shared_ptr<Connection>& connection,
                       std::chrono::steady_clock::duration after);
    void onDeadline(const std::shared_ptr<Connection>& connection);
    // Whether the connection may read on: false while its body waits for room in the budget.
    bool reserveBody(const std::shared_ptr<Connection>& connection, Parser& parser);
    BodyClaim claimFor(const std::shared_ptr<Connection>& connection, const Parser& parser,
                       std::uint64_t bytes) const;
    // Gives the body its room (and its file), starts measuring its rate and, when the client waits
    // for it, says "100 Continue". False when its file cannot be made: the request is refused.
    bool holdBody(const std::shared_ptr<Connection>& connection, Parser& parser);
    // The room a connection's body holds or waits for, except a file's: that is given back once
    // the file is gone (`fileBodyGone`).
    void releaseBody(const std::shared_ptr<Connection>& connection);
    void fileBodyGone(const BodyClaim& claim);
    void admitWaitingBodies();
    // Closes bodies that come too slowly and refuses those that waited too long for room, on a
    // timer that runs while there are any.
    void scheduleBodyCheck();
    void checkBodies();
    std::chrono::steady_clock::time_point now() const;

    // First, so that the threads and the receive queue outlive every socket and timer below.
    const std::shared_ptr<ServerRuntime> runtime;
    const std::uint16_t requestedPort;
    const std::shared_ptr<const NWHTTPServer::Handler> handler;
    const HeadRefusal headRefusal;
    const std::optional<std::string> serviceType;
    const std::optional<std::string> serviceName;
    const std::map<std::string, std::string> txtRecord;
    ServerLimits limits; // maxConnections is settled at start

    // Receive thread only.
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors;
    std::vector<char> readBuffer;
    std::vector<PendingCall> dispatchBatch;
    std::unique_ptr<DnsSdAdvertiser> advertiser;
    std::vector<std::shared_ptr<Connection>> lingering;
    bool started = false;
    bool stopped = false;
    std::size_t socketsOpen = 0;
    std::unordered_map<std::string, std::size_t> socketsByAddress;
    bool acceptPaused = false;
    asio::steady_timer acceptTimer;
    BodyBudget budget;
    std::vector<std::shared_ptr<Connection>> bodiesReading;
    std::deque<std::shared_ptr<Connection>> bodiesWaiting;
    asio::steady_timer bodyCheckTimer;
    bool bodyCheckArmed = false;

    // Batches are handed out one at a time, in the order they were parsed, so that a connection's
    // requests reach its queue in order; counted while one is on its way.
    HandlerQueue batchQueue;
    std::atomic<std::size_t> batchesInFlight{0};

    // Handed to every connection's parser.
    const BodyToFile bodyToFile;

    std::atomic<std::uint16_t> listeningPort{0};
    ConnectionRegistry connections;
};

template <typename Work> bool ServerCore::runOnReceiveThread(Work work) {
    if (runtime->onReceiveThread()) {
        work();
        return true;
    }
    std::packaged_task<void()> task(std::move(work));
    auto result = task.get_future();
    if (!runtime->post([&task] { task(); })) {
        return false;
    }
    result.get();
    return true;
}

} // namespace ambertide::detail
