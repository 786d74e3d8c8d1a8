// NWHTTPServer: the HTTP/1.1 listener of the LAN API.
// One receive thread parses every connection's bytes; each connection's handler calls run one at a
// time on a pool of four threads, connections in parallel (handlers that wait long should hand the
// work to a thread of their own). `start` and `stop` are safe from any thread, including a
// handler; the handler may answer through its reply later from any thread. Answers leave each
// connection in the order of its requests; a reply let go unanswered ends its connection there.
#pragma once

#include "http/http_message.hpp"
#include "http/http_parser.hpp"
#include "http/http_reply.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ambertide {

namespace detail {
class ServerCore;
class ServerRuntime;
} // namespace detail

// How a request's body is held, decided from its head: whose share besides its address's it
// counts against (a token), and whether a large one is written to a file as it arrives.
struct BodyPlan {
    std::string owner;
    bool toFile = false;
};

// What one server lets its clients hold. The defaults suit the venue LAN; tests shorten the times.
struct ServerLimits {
    // A connection that has not completed a request head this long after connecting or after its
    // last answer is closed, and so is one whose body stalls this long. Event streams are exempt.
    std::chrono::milliseconds idleTimeout{30000};
    // Open connections in total; 0 derives it from the descriptor limit, which start() raises to
    // the hard limit.
    std::size_t maxConnections = 0;
    std::size_t maxConnectionsPerAddress = 256;
    // Bytes that unfinished request bodies may hold together; a body waits, unread, for room.
    // Each client address holds at most its share: the budget over one more than the number of
    // addresses holding or wanting room, or one body when it holds none, so one address never
    // shuts the others out.
    std::uint64_t maxBufferedBodyBytes = std::uint64_t{256} << 20;
    // Bodies that their plan sends to a file, from this size on, are written to a file of
    // `bodyFolder` (none when empty) and cost memory no more; they hold room of their own budget,
    // shared the same way, until their request lets go of the file.
    std::function<BodyPlan(const HTTPRequest& head)> bodyPlan;
    std::string bodyFolder;
    std::uint64_t bodyFileFromBytes = std::uint64_t{1} << 20;
    std::uint64_t maxFileBodyBytes = std::uint64_t{4} << 30;
    // A body that brings fewer bytes than this a second, averaged over each window, has its
    // connection closed; 0 lets a body take its time.
    std::uint64_t minBodyBytesPerSecond = 1024;
    std::chrono::milliseconds bodyRateWindow{10000};
    // A body that waits this long for room is refused with 503.
    std::chrono::milliseconds bodyWaitTimeout{10000};
    // How often bodies being read or waiting are looked at, in real time.
    std::chrono::milliseconds bodyCheckInterval{1000};
    // The time those looks go by; tests pass a clock of their own.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // How long accepting pauses when the process has no descriptor left.
    std::chrono::milliseconds acceptPause{100};
};

class NWHTTPServer {
public:
    using Handler = std::function<void(HTTPRequest request, std::shared_ptr<HTTPReply> reply)>;

    // Port 0 lets the system choose. With a service type, the listener is advertised by DNS-SD
    // under that type and name (the host name when none) with the TXT record.
    NWHTTPServer(std::uint16_t port, Handler handler,
                 std::optional<std::string> serviceType = std::nullopt,
                 std::optional<std::string> serviceName = std::nullopt,
                 std::map<std::string, std::string> txtRecord = {}, HeadRefusal headRefusal = {},
                 ServerLimits limits = {});
    ~NWHTTPServer();

    NWHTTPServer(const NWHTTPServer&) = delete;
    NWHTTPServer& operator=(const NWHTTPServer&) = delete;

    // Listens on every IPv4 and IPv6 address and returns the bound port once ready; throws
    // std::system_error when the port cannot be bound. Advertisement never delays it.
    std::uint16_t start();
    // Closes every connection (event streams run their close handlers before this returns) and the
    // listener, then ends the server's threads and joins them. Called from a handler, it does not
    // wait for those threads; the destructor does. A stopped server is not started again.
    void stop();

    std::uint16_t port() const;

private:
    std::shared_ptr<detail::ServerRuntime> runtime;
    std::shared_ptr<detail::ServerCore> core;
};

} // namespace ambertide
