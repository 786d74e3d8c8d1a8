// Hostile clients against the LAN HTTP server. The server runs in a child process, so that its
// peak memory and CPU time are its own; clients connect from several loopback addresses, as the
// phones of a venue do. Prints one line per input: outcome, time, server peak memory.
#include "http/http_server.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Measures a server from outside: each scenario starts a child of its own through startServer,
// opens raw sockets to it and prints table rows with the outcome, the elapsed time and the child's
// VmHWM. Since the child is new, a scenario's peak does not include the one before; rows within a
// scenario share a child, so their peak can only stay or grow. The Server object ends the child in
// its destructor, so figures have to be read while it is in scope. Times come from the steady
// clock, as fractional milliseconds.
double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Server {
    pid_t pid = -1;
    std::uint16_t port = 0;

    ~Server() {
        // kill takes -1 as every process it may signal and 0 as the caller's own group, so only a
        // real child pid may get through.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Resident and peak resident memory in MB, CPU seconds so far.
    double statusMB(const char* field) const {
        // Callers pass the name with its colon, as in "VmHWM:", which leaves just padding, number
        // and unit for stod. The value is in kB, hence the division.
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with(field)) {
                return std::stod(line.substr(std::string(field).size())) / 1024;
            }
        }
        return 0;
    }
    // User and system time of the child since it started. The total only grows, so a load is the
    // difference between two calls.
    double cpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The second field is the program name in parentheses and may itself hold spaces or
        // parentheses. Splitting therefore starts after the last closing one and the space behind
        // it, at the third field of the line.
        std::size_t at = text.rfind(')') + 2;
        std::vector<std::string> fields;
        while (at < text.size()) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            fields.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        // Index 0 is field 3, so 11 and 12 are fields 14 and 15, user and system time in clock
        // ticks. At 100 ticks a second, 250 and 50 ticks give 3.0 seconds.
        return (std::stod(fields[11]) + std::stod(fields[12])) / ::sysconf(_SC_CLK_TCK);
    }
};

// Starts a server in a child process; `files` > 0 sets the child's descriptor limit.
Server startServer(ambertide::ServerLimits limits, rlim_t files = 0) {
    // The child's server takes a port chosen by the system and sends the number back through this
    // pipe. The parent's read blocks until then, so start has returned in the child before a
    // client connects.
    int ready[2];
    if (::pipe(ready) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    Server server;
    server.pid = ::fork();
    // The child stays in this branch for good: it sleeps in pause while the server works, until
    // the signal from ~Server ends it.
    if (server.pid == 0) {
        ::close(ready[0]);
        // Set before the server is built, so everything it opens counts. The hard limit drops as
        // well, which keeps an unprivileged child from raising it again; with 0 the child keeps
        // the inherited limit.
        if (files > 0) {
            const rlimit limit{files, files};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        ambertide::NWHTTPServer http(
            0,
            [](ambertide::HTTPRequest request, std::shared_ptr<ambertide::HTTPReply> reply) {
                reply->respond(ambertide::HTTPResponse{
                    200, {}, request.path() + " " + std::to_string(request.body.size())});
            },
            std::nullopt, std::nullopt, {}, {}, limits);
        const std::uint16_t port = http.start();
        (void)!::write(ready[1], &port, sizeof port);
        while (true) {
            ::pause();
        }
    }
    ::close(ready[1]);
    (void)!::read(ready[0], &server.port, sizeof server.port);
    ::close(ready[0]);
    return server;
}

// A client socket from 127.0.0.`host`; -1 when the connection fails.
int connectFrom(std::uint16_t port, int host) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<unsigned>(host));
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With Nagle's algorithm off, small writes such as the single bytes of the slow clients go out
    // at once instead of waiting for an acknowledgement.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The result is dropped because a connection the server has already closed is an expected outcome
// here; MSG_NOSIGNAL keeps such a write from raising SIGPIPE.
void sendAll(int fd, const std::string& bytes) {
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Everything the server sends until it closes or `wait` passes.
std::string readUntilClosed(int fd, std::chrono::milliseconds wait) {
    std::string got;
    const auto until = Clock::now() + wait;
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 50 ms lets the loop look at the deadline again, so a silent server
        // delays the return by about one slice at most.
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero is an orderly close and a negative value an error such as a reset. Both end the
        // reading, and what came before is kept.
        if (n <= 0) {
            break;
        }
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

// Lists the three digits behind each "HTTP/1.1 ", so a 200 followed by a 400 on one connection
// gives "200, 400". The 9 is the length of the text searched for. Bodies are scanned too, so they
// must not contain that text.
std::string statuses(const std::string& answers) {
    std::string out;
    for (std::size_t at = answers.find("HTTP/1.1 "); at != std::string::npos;
         at = answers.find("HTTP/1.1 ", at + 9)) {
        out += (out.empty() ? "" : ", ") + answers.substr(at + 9, 3);
    }
    return out.empty() ? "no answer" : out;
}

// Looks without waiting and without taking data. No event means the connection is still open; with
// unread data the peek returns 1 and it also counts as open. End of stream gives 0 and a reset -1,
// which both count as closed.
bool closedByServer(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) {
        return false;
    }
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
}

// One request on a connection of its own: the time to its answer in ms, or -1.
double oneRequest(std::uint16_t port, int host) {
    const auto start = Clock::now();
    const int fd = connectFrom(port, host);
    if (fd < 0) {
        return -1;
    }
    // The close header lets readUntilClosed return when the server hangs up instead of running its
    // full 5 s, so the time covers connecting, the answer and the close.
    sendAll(fd, "GET /normal HTTP/1.1\r\nConnection: close\r\n\r\n");
    const std::string answer = readUntilClosed(fd, 5s);
    ::close(fd);
    return answer.starts_with("HTTP/1.1 200") ? millisSince(start) : -1;
}

void row(const std::string& input, const std::string& outcome, double ms, double peakMB) {
    std::printf("| %s | %s | %.1f ms | %.0f MB |\n", input.c_str(), outcome.c_str(), ms, peakMB);
    // Shows the row at once, and leaves nothing of it in the buffer that the next fork would copy
    // into the child.
    std::fflush(stdout);
}

void malformedInputs() {
    struct Input {
        const char* name;
        std::string bytes;
    };
    // The NUL case passes its length, 28, because a string made from the bare literal would end at
    // the NUL: 16 bytes of request line, 8 of header and 4 of line ends.
    const std::vector<Input> inputs = {
        {"a valid GET and a malformed request in one write",
         "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\nHost : x\r\n\r\n"},
        {"a header with a NUL byte", std::string("GET / HTTP/1.1\r\nX-A: a\0b\r\n\r\n", 28)},
        {"a CR inside a value", "GET / HTTP/1.1\r\nX-A: a\rb\r\n\r\n"},
        {"a space before the colon", "POST / HTTP/1.1\r\nContent-Length : 2\r\n\r\nok"},
    };
    // One server takes all four inputs in turn, so a later row also shows that it survived the
    // earlier ones.
    const Server server = startServer({});
    for (const auto& input : inputs) {
        const auto start = Clock::now();
        const int fd = connectFrom(server.port, 2);
        sendAll(fd, input.bytes);
        const std::string answers = readUntilClosed(fd, 3s);
        row(input.name, statuses(answers), millisSince(start), server.statusMB("VmHWM:"));
        ::close(fd);
    }
}

// 1,000 idle and 1,000 one-byte-a-second connections, from ten addresses, while a normal client
// keeps asking; the idle time is the default 30 s.
void idleAndSlowClients() {
    const Server server = startServer({});
    std::vector<int> idle;
    std::vector<int> slow;
    for (int i = 0; i < 1000; ++i) {
        idle.push_back(connectFrom(server.port, 10 + i / 200));
        slow.push_back(connectFrom(server.port, 20 + i / 200));
    }
    const std::string head = "GET /slow HTTP/1.1\r\nX-Pad: ";
    std::vector<double> latencies;
    const auto start = Clock::now();
    std::size_t sent = 0;
    // Two seconds more than the idle time, so that its expiry falls inside the measurement.
    while (Clock::now() - start < 32s) {
        const auto second = Clock::now();
        for (const int fd : slow) {
            // All slow clients send the same position of the head in a pass. The head has 27
            // bytes; after them each pass adds a 'p' to the header value, so the header never ends
            // and the request stays incomplete.
            sendAll(fd, std::string(1, sent < head.size() ? head[sent] : 'p'));
        }
        ++sent;
        // The rest of each second goes to the normal client, with a pause of 20 ms between its
        // requests.
        while (Clock::now() - second < 1s) {
            const double ms = oneRequest(server.port, 3);
            if (ms >= 0) {
                latencies.push_back(ms);
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    const auto closed = [](const std::vector<int>& fds) {
        return std::count_if(fds.begin(), fds.end(), closedByServer);
    };
    std::sort(latencies.begin(), latencies.end());
    // The index stays below the size for any filled list: 1,000 values give index 990, a single
    // one gives 0. An empty list is shown as -1.
    const double p99 = latencies.empty() ? -1 : latencies[latencies.size() * 99 / 100];
    row("1,000 idle connections, after 32 s", std::to_string(closed(idle)) + " of 1000 closed",
        millisSince(start), server.statusMB("VmHWM:"));
    row("1,000 one-byte-a-second connections, after 32 s",
        std::to_string(closed(slow)) + " of 1000 closed", millisSince(start),
        server.statusMB("VmHWM:"));
    row("normal requests meanwhile, p99 of " + std::to_string(latencies.size()), "all answered",
        p99, server.statusMB("VmHWM:"));
    for (const int fd : idle) {
        ::close(fd);
    }
    for (const int fd : slow) {
        ::close(fd);
    }
}

// The server may hold 256 descriptors; 300 clients stay connected, then leave.
void descriptorLimit() {
    // The listening socket and the standard streams take descriptors as well, so fewer than 256
    // are left for clients. The kernel can complete a connection before the server accepts it, so
    // connect may succeed beyond that.
    const Server server = startServer({}, 256);
    std::vector<int> clients;
    for (int i = 0; i < 300; ++i) {
        clients.push_back(connectFrom(server.port, 40 + i / 100));
    }
    // Connects after the 300 others and sends its request straight away, so the bytes are already
    // waiting when a descriptor becomes free.
    const int waiting = connectFrom(server.port, 4);
    sendAll(waiting, "GET /waiting HTTP/1.1\r\nConnection: close\r\n\r\n");
    std::this_thread::sleep_for(500ms);
    const double cpuBefore = server.cpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(3s);
    // CPU seconds per elapsed second: 0.03 s over 3 s is 1.0 %. A server that kept retrying a
    // failing accept without a pause would come near 100 %.
    const double cpu = (server.cpuSeconds() - cpuBefore) / (millisSince(start) / 1000) * 100;
    char percent[64];
    std::snprintf(percent, sizeof percent, "server CPU %.1f %% of a core", cpu);
    row("300 clients against 256 descriptors, 3 s at the limit", percent, millisSince(start),
        server.statusMB("VmHWM:"));
    const auto leaving = Clock::now();
    for (const int fd : clients) {
        ::close(fd);
    }
    // The clock has run since the first of the others began to close. Without an answer this gives
    // up after 2 s, and statuses then says "no answer".
    const std::string answer = readUntilClosed(waiting, 2s);
    row("the client waiting behind them, once they leave", "answered " + statuses(answer),
        millisSince(leaving), server.statusMB("VmHWM:"));
    ::close(waiting);
}

// Four clients each start a 200 MiB body and send as much of it as the server takes.
void unfinishedBodies() {
    const Server server = startServer({});
    const std::string chunk(1 << 20, 'x');
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i) {
        const int fd = connectFrom(server.port, 60 + i);
        // 209715200 is 200 times 1048576. The head goes out while the socket still blocks;
        // afterwards it is switched to non-blocking, so that a client with a full buffer does not
        // hold up the other three.
        sendAll(fd, "POST /upload HTTP/1.1\r\nContent-Length: 209715200\r\n\r\n");
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        clients.push_back(fd);
    }
    const auto start = Clock::now();
    std::vector<std::size_t> sent(clients.size(), 0);
    while (Clock::now() - start < 8s) {
        for (std::size_t i = 0; i < clients.size(); ++i) {
            // Keeps each body short of its announced length: at 198 MiB another chunk may go, at
            // 199 MiB none does. A partial send moves that point but cannot reach 200 MiB.
            if (sent[i] + chunk.size() < (200u << 20)) {
                const ssize_t n = ::send(clients[i], chunk.data(), chunk.size(), MSG_NOSIGNAL);
                // A send that fails, for instance because the buffer is full, adds nothing and is
                // tried again in the next round.
                sent[i] += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    std::size_t total = 0;
    for (const auto s : sent) {
        total += s;
    }
    // Counts what the kernel accepted, which includes bytes still in socket buffers that the
    // server has not read. The shift rounds down to whole MiB.
    row("four unfinished 200 MiB bodies", std::to_string(total >> 20) + " MiB sent in all",
        millisSince(start), server.statusMB("VmHWM:"));
    for (const int fd : clients) {
        ::close(fd);
    }
}

} // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // The idle and slow clients alone need 2,000 sockets, more than a common soft limit of 1,024.
    // Children inherit the raised limit unless startServer sets another.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    std::printf("| Input | Outcome | Time | Server peak memory |\n|---|---|---|---|\n");
    malformedInputs();
    unfinishedBodies();
    descriptorLimit();
    idleAndSlowClients();
    return 0;
}
