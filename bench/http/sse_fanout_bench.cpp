// Time for one 2 KB event to reach the last of 1,000 open event streams on loopback: the event is
// sent to every stream from one thread, and the clock stops when the last client has read it.
#include "http/http_server.hpp"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Keeps both ends of every event stream in one process and times a broadcast over them. The Fanout
// constructor connects the clients, waits until the handler has registered a stream for each,
// reads the stream heads and fills an epoll set; oneEvent relies on all of that. There the calling
// thread hands the event to each stream while a second thread counts bytes per client. That thread
// stores the finishing time, which is read only after the join. The benchmark reports this time
// itself, so starting and joining the thread stay out of it.
constexpr int STREAMS = 1000;

// Every stream comes from this one machine, where a venue has one phone per address.
ambertide::ServerLimits fanoutLimits() {
    ambertide::ServerLimits limits;
    limits.maxConnectionsPerAddress = STREAMS;
    return limits;
}

// The handler uses lock, changed and _streams from the server's side. They are declared before the
// server and so are destroyed after it; keep that order.
struct Fanout {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::shared_ptr<ambertide::SSEConnection>> _streams;
    ambertide::NWHTTPServer server{
        0,
        [this](ambertide::HTTPRequest, std::shared_ptr<ambertide::HTTPReply> reply) {
            auto stream = reply->startStream("text/event-stream");
            std::lock_guard hold(lock);
            _streams.push_back(std::move(stream));
            changed.notify_all();
        },
        std::nullopt,
        std::nullopt,
        {},
        {},
        fanoutLimits()};
    std::vector<int> clients;
    int epoll = -1;
    // Seconds spent in the send loop, summed over all calls of oneEvent; the benchmark divides it
    // by the iterations.
    double handed = 0;

    Fanout() {
        // Each stream takes a descriptor at both ends, so 1,000 of them need more than 2,000 in
        // this process.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        const std::uint16_t port = server.start();
        epoll = epoll_create1(0);
        for (int i = 0; i < STREAMS; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                throw std::runtime_error("connect failed (open file limit?)");
            }
            const std::string request = "GET /api/v1/events HTTP/1.1\r\nHost: bench\r\n\r\n";
            if (send(fd, request.data(), request.size(), 0) !=
                static_cast<ssize_t>(request.size())) {
                throw std::runtime_error("send failed");
            }
            clients.push_back(fd);
        }
        std::unique_lock hold(lock);
        // A finished connect and send do not mean that the handler has run. The predicate also
        // covers streams registered before this wait began.
        changed.wait(hold, [&] { return _streams.size() == STREAMS; });
        hold.unlock();
        for (std::size_t i = 0; i < clients.size(); ++i) {
            // If the head were left unread, its bytes would count towards the first event in
            // oneEvent.
            readAtLeast(clients[i], 1); // the stream head
            epoll_event event{};
            event.events = EPOLLIN;
            // Stores the index instead of the descriptor, since oneEvent looks up both the socket
            // and its byte count by it.
            event.data.u32 = static_cast<std::uint32_t>(i);
            epoll_ctl(epoll, EPOLL_CTL_ADD, clients[i], &event);
        }
    }
    ~Fanout() {
        for (const int fd : clients) {
            close(fd);
        }
        close(epoll);
        server.stop();
    }

    static void readAtLeast(int fd, std::size_t bytes) {
        char buffer[8192];
        std::size_t got = 0;
        while (got < bytes) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                throw std::runtime_error("stream ended");
            }
            got += static_cast<std::size_t>(n);
        }
    }

    // Sends one event to every stream and returns the seconds until the last client had all of
    // it. The clients read on their own thread, as phones would, while the event goes out.
    double oneEvent(const std::string& data) {
        // Must equal the frame on the wire byte for byte, as the reader knows the end only by
        // length. The fixed text is 32 bytes and the benchmark's data 2,012, so a frame has 2,044.
        // The data must stay free of newlines, which an event stream would split into further data
        // lines.
        const std::size_t frameSize =
            std::string("event: queue:full_state\ndata: \n\n").size() + data.size();
        std::chrono::steady_clock::time_point lastArrived;
        std::thread reader([&] {
            // Counts start at zero for each event. That works because the previous call returned
            // only after every client had read its whole frame.
            std::vector<std::size_t> received(clients.size(), 0);
            std::vector<epoll_event> events(256);
            char buffer[65536];
            int complete = 0;
            while (complete < STREAMS) {
                const int ready =
                    epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 5000);
                if (ready <= 0) {
                    std::abort(); // the event never arrived
                }
                for (int i = 0; i < ready; ++i) {
                    const std::uint32_t client = events[i].data.u32;
                    // One read per wake-up is enough: the set is level-triggered, so bytes left
                    // behind report the socket again.
                    const ssize_t n = recv(clients[client], buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n > 0) {
                        const std::size_t before = received[client];
                        received[client] += static_cast<std::size_t>(n);
                        // Counts a client just once, when it crosses the frame size: reads of
                        // 1,000 and 1,044 bytes complete it on the second.
                        if (before < frameSize && received[client] >= frameSize) {
                            ++complete;
                        }
                    }
                }
            }
            lastArrived = std::chrono::steady_clock::now();
        });
        // Taken after the reader thread has been created, so its creation is not part of the time.
        const auto start = std::chrono::steady_clock::now();
        {
            std::lock_guard hold(lock);
            for (const auto& stream : _streams) {
                stream->send("queue:full_state", data);
            }
        }
        // Only the time until the send calls have returned, which says nothing about arrival; it
        // shows how much of the total is the hand-over.
        handed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reader.join();
        return std::chrono::duration<double>(lastArrived - start).count();
    }
};

void BM_OneEventToThousandStreams(benchmark::State& state) {
    // Opening the streams happens once, before the loop, and is not measured.
    Fanout fanout;
    const std::string data = "{\"items\":\"" + std::string(2000, 'x') + "\"}";
    for (auto _ : state) {
        state.SetIterationTime(fanout.oneEvent(data));
    }
    state.counters["streams"] = STREAMS;
    state.counters["handed_ms"] = fanout.handed * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneEventToThousandStreams)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

} // namespace

BENCHMARK_MAIN();
