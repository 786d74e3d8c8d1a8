/*
 * Checks how SerialSender queues writes and how HTTPReply turns one answer or one event stream
 * into bytes, with no socket involved. FakeWire plays the connection: the sender hands it a
 * message and a done-callback, and the test decides when that write finishes. The next queued
 * write may start only from that callback, so the tests read the written strings to judge order
 * and overlap. ReplyFixture puts an HTTPReply on top of such a sender and records drops and
 * registered streams.
 */
#include "http/http_reply.hpp"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <thread>

namespace ambertide {
namespace {

// A connection stand-in: records each write and holds its done-callback until `complete`.
struct FakeWire {
    // Needed because the sender may start a write from whichever thread calls send or completes
    // the previous write.
    std::mutex lock; // guards the fields below
    std::vector<std::string> _written;
    std::deque<std::function<void()>> _inFlight;
    int _overlapping = 0;

    // The returned callable keeps a raw pointer to this object, so the wire has to be declared
    // before the sender that uses it.
    SerialSender::Perform perform() {
        return [this](OutgoingMessage message, std::function<void()> done) {
            std::lock_guard hold(lock);
            // A callback still waiting here means the previous write has not finished. complete()
            // removes its entry before calling it, so a write started from inside that callback
            // does not count as an overlap.
            if (!_inFlight.empty()) {
                ++_overlapping;
            }
            // Joins the parts of a message into one string, so tests compare the bytes a peer
            // would see; the shared part may be null.
            _written.push_back(message.head + message.body +
                               (message.shared ? *message.shared : std::string()));
            _inFlight.push_back(std::move(done));
        };
    }
    // Finishes the oldest pending write and returns false when there is none.
    bool complete() {
        std::function<void()> done;
        {
            std::lock_guard hold(lock);
            if (_inFlight.empty()) {
                return false;
            }
            done = std::move(_inFlight.front());
            _inFlight.pop_front();
        }
        // Called after the lock is released: the callback may start the next write, which enters
        // perform() and takes the same non-recursive mutex.
        done();
        return true;
    }
    // Also drains writes that are queued by the callbacks it runs, because each pass looks at the
    // pending list again.
    void completeAll() {
        while (complete()) {
        }
    }
};

TEST(SerialSenderTest, WritesFromSeveralThreadsOneAtATimeInSendOrder) {
    FakeWire wire;
    auto sender = SerialSender::create(wire.perform());
    for (const char* bytes : {"A", "B", "C"}) {
        // Joining before the next thread starts fixes the send order as A, B, C, and keeps the
        // captured loop variable valid.
        std::thread([&] { sender->send(bytes); }).join();
    }
    wire.completeAll();
    EXPECT_EQ(wire._written, (std::vector<std::string>{"A", "B", "C"}));

    // Under contention every thread's own items stay in order and no write overlaps another.
    wire._written.clear();
    std::atomic<bool> sending{true};
    std::thread completer([&] {
        // While senders run, an empty wire is no reason to stop. Once sending is false, the call
        // in the condition completes writes itself and ends the loop when none is left.
        while (sending || wire.complete()) {
            wire.complete();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                sender->send(std::to_string(t) + ":" + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Cleared after the joins, so the completer cannot leave while a thread may still send.
    sending = false;
    completer.join();
    wire.completeAll();
    ASSERT_EQ(wire._written.size(), 2000U);
    EXPECT_EQ(wire._overlapping, 0);
    // Starts at -1 so that the first item expected from a thread is 0. For "2:17", t is 2 and i is
    // 17, which requires last[2] to be 16.
    std::vector<int> last(4, -1);
    for (const auto& item : wire._written) {
        const int t = item[0] - '0';
        const int i = std::stoi(item.substr(2));
        EXPECT_EQ(i, last[t] + 1) << item;
        last[t] = i;
    }
}

TEST(SerialSenderTest, SendFromTheLastCompletionIsNotLost) {
    FakeWire wire;
    auto sender = SerialSender::create(wire.perform());
    bool secondDone = false;
    // The second send happens inside the completion of the first, when the queue is empty but the
    // sender may not yet count as idle. A wrong hand-over there would leave "second" queued with
    // nobody to start it.
    sender->send("first", [&] { sender->send("second", [&] { secondDone = true; }); });
    wire.completeAll();
    EXPECT_EQ(wire._written, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(secondDone);
}

// A connection that has gone completes every write at once; a long backlog (a stream to a phone
// that stopped reading) must drain without one nested call per queued write.
TEST(SerialSenderTest, BacklogCompletedAtOnceDrainsInOrder) {
    // Holds the callbacks of writes that are not yet finished; with one write in flight at a time
    // it gets a single entry.
    std::vector<std::function<void()>> held;
    bool gone = false;
    std::size_t performed = 0;
    auto sender = SerialSender::create([&](OutgoingMessage, std::function<void()> done) {
        ++performed;
        if (gone) {
            done();
        } else {
            held.push_back(std::move(done));
        }
    });
    constexpr std::size_t BACKLOG = 150000;
    std::size_t completed = 0;
    bool inOrder = true;
    for (std::size_t i = 0; i < BACKLOG; ++i) {
        sender->send("e", [&, i] {
            // Callback i must find exactly i earlier completions; one callback out of turn leaves
            // the flag false for good.
            inOrder = inOrder && completed == i;
            ++completed;
        });
    }
    ASSERT_EQ(held.size(), 1U);
    gone = true;
    // Finishes the first write. As gone is now true, the other 149999 finish inside their own
    // perform call, so recursion per write would go that deep on the stack.
    held.front()();
    EXPECT_EQ(performed, BACKLOG);
    EXPECT_EQ(completed, BACKLOG);
    EXPECT_TRUE(inOrder);
    sender->send("later", {});
    EXPECT_EQ(performed, BACKLOG + 1) << "the sender is idle again, not stuck busy";
}

struct ReplyFixture : ::testing::Test {
    FakeWire wire;
    int closes = 0;
    std::vector<std::shared_ptr<SSEConnection>> registered;

    // Builds a reply with a sender of its own on the shared wire. Two replies are therefore not
    // serialised against each other, and tests complete the first one's writes before using the
    // next.
    std::shared_ptr<HTTPReply> replyTo(std::optional<std::string> connection) {
        HTTPRequest request;
        request.method = "GET";
        request.target = "/";
        // With nullopt the request has no Connection header at all, which differs from an empty
        // value.
        if (connection) {
            request.headers["connection"] = *connection;
        }
        return std::make_shared<HTTPReply>(
            SerialSender::create(wire.perform()), request, [this] { ++closes; },
            [this](std::shared_ptr<SSEConnection> sse) { registered.push_back(std::move(sse)); });
    }
};

TEST_F(ReplyFixture, ConnectionCloseDropsAfterTheAnswerIsWrittenOthersKeepAlive) {
    const HTTPResponse ok{200, {}, "hi"};
    for (const char* value : {"close", "Close", "CLOSE"}) {
        closes = 0;
        replyTo(value)->respond(ok);
        EXPECT_EQ(wire._written.back(), serialize(ok, false)) << value;
        // The drop has to wait for the done-callback, or the peer could lose the end of its
        // answer.
        EXPECT_EQ(closes, 0) << "dropped before the write finished";
        wire.completeAll();
        EXPECT_EQ(closes, 1) << value;
    }
    closes = 0;
    // The list value "close, upgrade" is expected to keep the connection, just like a missing
    // header.
    for (std::optional<std::string> value :
         {std::optional<std::string>("keep-alive"), std::optional<std::string>("upgrade"),
          std::optional<std::string>(), std::optional<std::string>("close, upgrade")}) {
        replyTo(value)->respond(ok);
        EXPECT_EQ(wire._written.back(), serialize(ok, true));
        wire.completeAll();
    }
    EXPECT_EQ(closes, 0);
}

TEST_F(ReplyFixture, OnlyTheFirstAnswerIsWritten) {
    auto reply = replyTo(std::nullopt);
    reply->respond(HTTPResponse{200, {}, "first"});
    reply->respond(HTTPResponse{500, {}, "second"});
    wire.completeAll();
    ASSERT_EQ(wire._written.size(), 1U);
    EXPECT_TRUE(wire._written[0].ends_with("first"));

    auto streaming = replyTo(std::nullopt);
    streaming->startStream("text/event-stream");
    streaming->respond(HTTPResponse{200, {}, "late"});
    wire.completeAll();
    // One answer from the first reply plus one stream head; "late" adds nothing, since starting a
    // stream uses up the reply.
    EXPECT_EQ(wire._written.size(), 2U);
}

TEST_F(ReplyFixture, StreamHeadThenEventsFramedAsThreeLines) {
    // The reply is a temporary that is gone after this statement, so the stream must work without
    // it.
    auto stream = replyTo("close")->startStream("text/event-stream");
    ASSERT_EQ(registered.size(), 1U);
    EXPECT_EQ(registered[0], stream);
    stream->send("queue:item_created", R"({"id":"a b"})");
    wire.completeAll();
    ASSERT_EQ(wire._written.size(), 2U);
    EXPECT_EQ(wire._written[0], "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                "Cache-Control: no-cache\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(wire._written[1], "event: queue:item_created\ndata: {\"id\":\"a b\"}\n\n");
    EXPECT_EQ(closes, 0) << "a stream ignores the request's Connection header";
}

TEST_F(ReplyFixture, CloseRunsHandlersOnceInOrderAndSilencesTheStream) {
    auto stream = replyTo(std::nullopt)->startStream("text/event-stream");
    std::vector<int> ran;
    stream->addCloseHandler([&] { ran.push_back(1); });
    stream->addCloseHandler([&] { ran.push_back(2); });
    stream->close();
    stream->close();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    // The stream is already closed, so this handler runs during the call itself instead of waiting
    // for a close that will not come again.
    stream->addCloseHandler([&] { ran.push_back(3); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    stream->send("x", "{}");
    wire.completeAll();
    EXPECT_EQ(wire._written.size(), 1U) << "only the head";
    EXPECT_FALSE(stream->isOpen());
}

TEST_F(ReplyFixture, CloseHandlerAddedWhileClosingRunsExactlyOnce) {
    auto stream = replyTo(std::nullopt)->startStream("text/event-stream");
    // Atomic because the handler runs on either thread: on the closer if it was added in time,
    // otherwise on the adder. Losing it or running it twice would both break the count.
    std::atomic<int> runs{0};
    std::thread adder([&] { stream->addCloseHandler([&] { ++runs; }); });
    std::thread closer([&] { stream->close(); });
    adder.join();
    closer.join();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace ambertide
