/*
 * Reads the server's event stream over loopback connections and checks what a client receives:
 * three initial events, then the show's events in order. Tests change the show through `state`,
 * wait until enough blank lines have come, and split the collected bytes with eventsOf. The bytes
 * stay in `pending`, so event counts and indexes run from the start of the stream, the initial
 * three included. The later tests check that streams end on disconnect, on server stop and when
 * their token lapses.
 */
#include "core/json_text.hpp"
#include "lan/wire_json.hpp"
#include "lan_test_support.hpp"

#include <functional>
#include <thread>

namespace ambertide {
namespace {

using testing::LanServerTest;
using testing::LoopbackClient;
using testing::STAFF_PIN;
using testing::VJ_PIN;

struct StreamEvent {
    std::string name;
    std::string data;
};

// The events of a stream's bytes after its head; fails on anything that is not a whole event.
std::vector<StreamEvent> eventsOf(const std::string& bytes) {
    std::vector<StreamEvent> events;
    // The bytes must already hold the whole head: without its blank line, find returns npos, and
    // adding 4 wraps round to 3.
    std::size_t at = bytes.find("\r\n\r\n") + 4;
    while (true) {
        const std::size_t end = bytes.find("\n\n", at);
        // A last event still lacking its blank line is left out, so a read that stopped in the
        // middle of one does no harm.
        if (end == std::string::npos) {
            break;
        }
        const std::string block = bytes.substr(at, end - at);
        const std::size_t newline = block.find('\n');
        EXPECT_TRUE(block.starts_with("event: ") && newline != std::string::npos &&
                    block.substr(newline + 1).starts_with("data: "))
            << block;
        // 7 is the length of "event: "; newline + 7 passes the line break and "data: ". In "event:
        // a\ndata: b" the newline is at 8, so the name is the one character at 7 and the data
        // starts at 15.
        events.push_back({block.substr(7, newline - 7), block.substr(newline + 7)});
        at = end + 2;
    }
    return events;
}

// openStream only sends the request and returns, so a test has to read the three initial events
// before it can rely on the stream being set up.
class EventStreamTest : public LanServerTest {
protected:
    std::unique_ptr<LoopbackClient> openStream() { return openStream(login()); }
    std::unique_ptr<LoopbackClient> openStream(const std::string& token) {
        auto client = std::make_unique<LoopbackClient>(port);
        client->send(testing::requestBytes("GET", "/api/v1/events", token));
        return client;
    }
};

TEST_F(EventStreamTest, StartsWithTheHeadAndTheShowsStateThenForwardsEveryEvent) {
    // Created before the stream opens, so this item shows up inside the initial full state and not
    // as an event of its own.
    state->createItem("7", "Hello there", std::nullopt, CardLayout::Auto);
    const auto client = openStream();
    // The head ends in "\r\n\r\n", which contains no "\n\n", so the count covers events alone.
    ASSERT_TRUE(client->readUntil("\n\n", 3));
    EXPECT_TRUE(
        client->pending.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"))
        << client->pending;
    const auto initial = eventsOf(client->pending);
    ASSERT_EQ(initial.size(), 3u);
    EXPECT_EQ(initial[0].name, "queue:full_state");
    EXPECT_EQ(initial[0].data, encodeJSON(fullStateJSON(state->fullState(), photosOf(*show))));
    EXPECT_EQ(initial[1].name, "server:status");
    EXPECT_EQ(initial[1].data, encodeJSON(statusJSON(state->status())));
    EXPECT_EQ(initial[2].name, "config:updated");
    EXPECT_EQ(initial[2].data, encodeJSON(state->config().publicJSON()));
    EXPECT_EQ(nlohmann::json::parse(initial[2].data).count("pin"), 0u);

    const QueueItem item = state->createItem("LAN", "Second", std::nullopt, CardLayout::Side);
    // Five in all: the three initial events plus the item event and the full state that follows
    // it.
    ASSERT_TRUE(client->readUntil("\n\n", 5));
    const auto events = eventsOf(client->pending);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3].name, "queue:item_created");
    EXPECT_EQ(nlohmann::json::parse(events[3].data).at("id"), item.id);
    EXPECT_EQ(events[4].name, "queue:full_state");
}

// A burst of changes: every item event arrives, in order, and the stream ends up on the latest
// full state, however many of the ones between were left out.
TEST_F(EventStreamTest, ABurstEndsOnTheLatestFullStateWithEveryItemEvent) {
    const auto client = openStream();
    ASSERT_TRUE(client->readUntil("\n\n", 3));
    std::vector<std::string> ids;
    for (int n = 0; n < 20; ++n) {
        ids.push_back(
            state->createItem("7", "burst " + std::to_string(n), std::nullopt, CardLayout::Auto)
                .id);
    }
    const std::string latest = encodeJSON(fullStateJSON(state->fullState(), photosOf(*show)));
    std::vector<StreamEvent> events;
    // Waits for one more event each round until the last one is the final state. Earlier full
    // states hold fewer items, so they cannot match `latest` and end the loop too soon.
    for (std::size_t count = 4; events.empty() || events.back().data != latest; ++count) {
        ASSERT_TRUE(client->readUntil("\n\n", count));
        events = eventsOf(client->pending);
    }
    std::vector<std::string> created;
    for (std::size_t i = 3; i < events.size(); ++i) {
        if (events[i].name == "queue:item_created") {
            created.push_back(nlohmann::json::parse(events[i].data).at("id"));
        } else {
            EXPECT_EQ(events[i].name, "queue:full_state");
        }
    }
    EXPECT_EQ(created, ids);
}

// Events published while a stream is being primed follow its initial state, in order, none
// lost and none ahead of it.
TEST_F(EventStreamTest, PrimesANewStreamWhileEventsArePublished) {
    std::atomic<bool> stop{false};
    std::thread publisher([&] {
        for (int n = 0; !stop; ++n) {
            state->bus().publish({"test:tick", ShowEvent::ItemId{std::to_string(n)}});
            std::this_thread::yield();
        }
    });
    // Serves as a scope guard: a shared_ptr runs its deleter even for a null pointer. A failed
    // ASSERT returns early, and destroying a thread not yet joined would terminate the program.
    // Declared after `stop` and `publisher`, it is destroyed before them.
    const std::shared_ptr<void> join(nullptr, [&](void*) {
        stop = true;
        publisher.join();
    });
    for (int stream = 0; stream < 5; ++stream) {
        const auto client = openStream();
        ASSERT_TRUE(client->readUntil("\n\n", 200));
        const auto events = eventsOf(client->pending);
        ASSERT_GE(events.size(), 200u);
        EXPECT_EQ(events[0].name, "queue:full_state");
        EXPECT_EQ(events[1].name, "server:status");
        EXPECT_EQ(events[2].name, "config:updated");
        // The publisher runs on across all five streams, so a stream's first tick may carry any
        // number; from then on each must be one higher than the last.
        int previous = -1;
        for (std::size_t i = 3; i < events.size(); ++i) {
            ASSERT_EQ(events[i].name, "test:tick") << i;
            const int n =
                std::stoi(nlohmann::json::parse(events[i].data).at("id").get<std::string>());
            if (previous >= 0) {
                ASSERT_EQ(n, previous + 1) << "event " << i << " of stream " << stream;
            }
            previous = n;
        }
    }
}

// Every stream hangs on the LAN's one subscription to the show, which encodes each event once.
TEST_F(EventStreamTest, ClosingTheConnectionLetsTheStreamGo) {
    // Counted before any stream opens; two open streams, and later the stopped server, must leave
    // the number unchanged.
    const std::size_t subscriptions = state->bus().subscriptions();
    auto client = openStream();
    const auto other = openStream();
    ASSERT_TRUE(client->readUntil("\n\n", 3) && other->readUntil("\n\n", 3));
    EXPECT_EQ(server->openStreams(), 2u);
    EXPECT_EQ(state->bus().subscriptions(), subscriptions);
    client.reset();
    // The server notices the closed connection on its own time, so the count is awaited and not
    // read at once.
    EXPECT_TRUE(testing::waitFor([&] { return server->openStreams() == 1; }));

    other->pending.clear();
    server->stop();
    EXPECT_TRUE(other->closedByServer());
    EXPECT_EQ(server->openStreams(), 0u);
    EXPECT_EQ(state->bus().subscriptions(), subscriptions);
}

// A signed-out phone hears nothing more: its stream ends before the next event, while streams
// of tokens that still hold carry on.
TEST_F(EventStreamTest, AStreamEndsOnceItsTokenNoLongerHolds) {
    state->updateConfig({{"sessionDurationMinutes", 2}});
    // Each case starts well after the last one's full states, so none of them is still held.
    double start = clock.load();
    // Tokens come from functions because each must be made inside the loop, after the PINs and the
    // clock are set for its case.
    struct Case {
        const char* what;
        std::function<std::string()> tokenOfTheEndingStream;
        std::function<std::string()> tokenOfTheKeptStream;
        std::function<void()> change;
        const char* nextEvent;
    };
    const std::vector<Case> cases = {
        {"a new staff PIN", [&] { return login(); }, [&] { return vjLogin(); },
         [&] {
             state->updateConfig({{"pin", "8642"}});
         },
         "config:updated"},
        {"a new VJ PIN", [&] { return vjLogin(); }, [&] { return login(); },
         [&] {
             state->updateConfig({{"vjPin", "9753"}});
         },
         "config:updated"},
        {"the session's end", [&] { return login(); },
         [&] {
             // The kept token is made 100 seconds after the ending one. With sessions of two
             // minutes, at start + 120 the first has run its full 120 seconds while the second is
             // only 20 seconds old.
             clock = start + 100;
             return login();
         },
         [&] {
             clock = start + 120;
             state->bus().publish({"test:tick", ShowEvent::ItemId{"tick"}});
         },
         "test:tick"},
    };
    for (const Case& c : cases) {
        start += 1000;
        clock = start;
        // Puts back the PINs an earlier case changed; done before the streams open, so its config
        // event does not count among theirs.
        state->updateConfig({{"pin", STAFF_PIN}, {"vjPin", VJ_PIN}});
        // The ending token must be made first, as the last case moves the clock forward while
        // making the kept one.
        const auto ending = openStream(c.tokenOfTheEndingStream());
        const auto kept = openStream(c.tokenOfTheKeptStream());
        ASSERT_TRUE(ending->readUntil("\n\n", 3) && kept->readUntil("\n\n", 3)) << c.what;
        ending->pending.clear();
        c.change();
        EXPECT_TRUE(ending->closedByServer()) << c.what << ": " << ending->pending;
        ASSERT_TRUE(kept->readUntil("\n\n", 4)) << c.what;
        EXPECT_EQ(eventsOf(kept->pending).at(3).name, c.nextEvent) << c.what;
    }
}

} // namespace
} // namespace ambertide
