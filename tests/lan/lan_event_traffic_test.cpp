// What the event streams cost: full states coalesced to one per interval, the latest, with the
// events after them kept in order behind them; a stream that stopped reading closed once it
// is too far behind. Streams over a sender that records what it is given, with a clock and a
// wake-up the test moves by hand.
#include "lan/event_streams.hpp"
#include "lan_test_support.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ambertide {
namespace {

using testing::LanServerTest;

// One stream's connection: every write recorded; a stalled one never finishes a write.
struct FakeConnection {
    explicit FakeConnection(bool stalled) {
        sse = std::make_shared<SSEConnection>(
            SerialSender::create(
                [this, stalled](OutgoingMessage message, std::function<void()> done) {
                    written.push_back(message.shared ? *message.shared : message.head);
                    if (stalled) {
                        unfinished.push_back(std::move(done));
                    } else {
                        done();
                    }
                }),
            [this] { aborted = true; });
    }

    std::vector<std::string> written;
    std::vector<std::function<void()>> unfinished;
    bool aborted = false;
    std::shared_ptr<SSEConnection> sse;
};

std::string frame(const std::string& name, const std::string& data) {
    return "event: " + name + "\ndata: " + data + "\n\n";
}

ShowEvent fullState(std::size_t items) {
    return {"queue:full_state", ShowEvent::FullState{std::vector<QueueItem>(items), {}}};
}

ShowEvent itemEvent(const std::string& id) {
    return {"queue:item_created", ShowEvent::ItemId{id}};
}

class EventTrafficTest : public ::testing::Test {
protected:
    EventTrafficTest()
        : streams(EventStreams::create(
              [](const std::string&) { return std::numeric_limits<double>::infinity(); },
              [this] { return clock; },
              [this](const ShowEvent& event) -> std::optional<std::string> {
                  if (const auto* id = std::get_if<ShowEvent::ItemId>(&event.payload)) {
                      return id->id == "big" ? std::string(1048576, 'b') : id->id;
                  }
                  const auto& state = std::get<ShowEvent::FullState>(event.payload);
                  return std::to_string(state.items.size());
              },
              [this](double seconds) { wakes.push_back(seconds); })) {}

    std::shared_ptr<EventStreams::Stream> open(FakeConnection& connection) {
        auto stream = streams->open(connection.sse, "token", 1e300);
        EventStreams::release(*stream);
        return stream;
    }

    double clock = 1000;
    std::vector<double> wakes;
    std::shared_ptr<EventStreams> streams;
};

TEST_F(EventTrafficTest, FullStatesGoOutOncePerIntervalTheLatestWithLaterEventsBehindIt) {
    FakeConnection phone(false);
    const auto stream = open(phone);
    struct Step {
        double at;
        std::optional<ShowEvent> event;   // none: the wake-up asked for comes
        std::vector<std::string> written; // everything written so far
        std::vector<double> wakes;        // every wake-up asked for so far
    };
    const std::string fs1 = frame("queue:full_state", "1");
    const std::string a = frame("queue:item_created", "a");
    const std::string b = frame("queue:item_created", "b");
    const std::string fs3 = frame("queue:full_state", "3");
    const std::string fs5 = frame("queue:full_state", "5");
    const Step steps[] = {
        {1000, fullState(1), {fs1}, {}},
        {1000.1, fullState(2), {fs1}, {0.15}},
        {1000.12, itemEvent("a"), {fs1}, {0.15}},
        {1000.2, fullState(3), {fs1}, {0.15}},
        {1000.25, std::nullopt, {fs1, a, fs3}, {0.15}},
        // The next full state waits its interval from the last one written.
        {1000.3, fullState(4), {fs1, a, fs3}, {0.15, 0.2}},
        {1000.35, fullState(5), {fs1, a, fs3}, {0.15, 0.2}},
        {1000.5, std::nullopt, {fs1, a, fs3, fs5}, {0.15, 0.2}},
        // Other events go out at once while no full state waits, and so does a full state a
        // whole interval after the last.
        {1000.6, itemEvent("b"), {fs1, a, fs3, fs5, b}, {0.15, 0.2}},
        {1000.75, fullState(1), {fs1, a, fs3, fs5, b, fs1}, {0.15, 0.2}},
        // A clock set back an hour holds the next full state one interval at most.
        {-2600, fullState(5), {fs1, a, fs3, fs5, b, fs1}, {0.15, 0.2, 0.25}},
        {-2600, std::nullopt, {fs1, a, fs3, fs5, b, fs1, fs5}, {0.15, 0.2, 0.25}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        clock = step.at;
        if (step.event) {
            streams->forward(*step.event);
        } else {
            streams->flushHeld();
        }
        EXPECT_EQ(phone.written, step.written);
        ASSERT_EQ(wakes.size(), step.wakes.size());
        for (std::size_t i = 0; i < wakes.size(); ++i) {
            EXPECT_NEAR(wakes[i], step.wakes[i], 1e-9);
        }
    }
}

// A phone that stops reading keeps at most a few MB waiting: past MAX_UNSENT_BYTES its stream
// and connection are closed at once, while a phone that reads carries on.
TEST_F(EventTrafficTest, AStreamTooFarBehindIsClosedAndOthersCarryOn) {
    FakeConnection stalled(true);
    FakeConnection reading(false);
    open(stalled);
    open(reading);
    const std::size_t perEvent = frame("queue:item_created", std::string(1048576, 'b')).size();
    const std::size_t fitting = EventStreams::MAX_UNSENT_BYTES / perEvent + 1;
    for (std::size_t sent = 0; sent < fitting + 3; ++sent) {
        streams->forward(itemEvent("big"));
    }
    EXPECT_TRUE(stalled.aborted);
    EXPECT_FALSE(stalled.sse->isOpen());
    // Written to the sender: the first event; the rest waited in the sender's queue until the
    // stream was closed.
    EXPECT_LE(stalled.sse->unsentBytes(), (fitting + 1) * perEvent);
    EXPECT_FALSE(reading.aborted);
    EXPECT_EQ(reading.written.size(), fitting + 3);
    EXPECT_EQ(reading.sse->unsentBytes(), 0u);
    // The stalled writes finishing late leave the count right.
    while (!stalled.unfinished.empty()) {
        const auto finishing = std::move(stalled.unfinished);
        stalled.unfinished.clear();
        for (const auto& done : finishing) {
            done();
        }
    }
    EXPECT_EQ(stalled.sse->unsentBytes(), 0u);
}

// An event stream over a real socket whose reader can stop: a small receive buffer, so that the
// server's writes back up soon after it stops.
class StreamReader {
public:
    StreamReader(std::uint16_t port, const std::string& token) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = testing::requestBytes("GET", "/api/v1/events", token);
        EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
    }
    ~StreamReader() { ::close(fd); }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Reads until `total` bytes came or the stream ended; whether they came.
    bool readAtLeast(std::size_t total) {
        char chunk[65536];
        while (received < total) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                return false;
            }
            received += static_cast<std::size_t>(got);
        }
        return true;
    }
    std::size_t receivedSoFar() const { return received; }

private:
    int fd = -1;
    std::atomic<std::size_t> received{0};
};

TEST_F(LanServerTest, APhoneThatStopsReadingIsCutOffWhileOneThatReadsGetsEverything) {
    const std::string token = login();
    StreamReader stalled(port, token);
    StreamReader reading(port, token);
    ASSERT_TRUE(testing::waitFor([&] { return server->openStreams() == 2; }));
    constexpr std::size_t EVENTS = 80;
    const std::string big(131072, 'b');
    std::thread reader([&] { EXPECT_TRUE(reading.readAtLeast(EVENTS * big.size())); });
    for (std::size_t n = 0; n < EVENTS; ++n) {
        state->bus().publish({"test:big", ShowEvent::ItemId{big}});
        // The reading phone keeps up as a phone on the Wi-Fi would, however slowly this busy
        // machine runs its thread; the stalled one falls further behind with every event.
        if (!testing::waitFor([&] { return reading.receivedSoFar() >= (n + 1) * big.size(); })) {
            ADD_FAILURE() << "the reading phone stopped getting events after " << n;
            break;
        }
    }
    reader.join();
    // Ten megabytes went to the reading phone; the stalled one was closed on the way, holding at
    // most a few of them.
    EXPECT_TRUE(testing::waitFor([&] { return server->openStreams() == 1; }));
}

} // namespace
} // namespace ambertide
