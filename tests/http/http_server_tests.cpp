/*
 * Runs NWHTTPServer on loopback ports and checks what a client sees on the wire: answers,
 * refusals, file bodies, event streams and shutdown. A fixture starts the server with a handler,
 * LoopbackClient sends raw request bytes, and the handler answers through HTTPReply on one of the
 * server's threads. Tests and handlers meet in state guarded by a Signal, so a test waits for a
 * condition instead of sleeping. That state has to outlive the server's threads, which is why it
 * is held by shared pointers or declared before the server.
 */
#include "http/endpoint.hpp"
#include "http/http_server.hpp"
#include "loopback_client.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace ambertide {
namespace {

using testing::LoopbackClient;
using namespace std::chrono_literals;

// The extra text must consist of whole header lines, each with its own CRLF, such as "Connection:
// close\r\n"; the CRLF added after it makes the blank line that ends the head.
std::string get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: test\r\n" + extra + "\r\n";
}

// Expects a response with a complete head. Without a blank line, npos + 4 wraps round to 3 and the
// result is meaningless.
std::string bodyOf(const std::string& response) {
    return response.substr(response.find("\r\n\r\n") + 4);
}

// Waits for a condition another thread makes true; a fault fails instead of hanging the run.
// Notified under its lock, so a waiter that sees the change finds the notifier done with it.
struct Signal {
    std::mutex lock;
    std::condition_variable changed;
    // Evaluates the predicate under the lock and returns its value, so false means the condition
    // still did not hold after 10 seconds.
    template <typename Predicate> bool waitFor(Predicate ready) {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, 10s, ready);
    }
    // The change runs with the lock held, so it must not call update or waitFor on the same
    // signal: the mutex is not recursive.
    template <typename Change> void update(Change change) {
        std::lock_guard hold(lock);
        change();
        changed.notify_all();
    }
};

// Answers counted by a test's handler. Handlers hold it (and every other thing they touch) by a
// shared pointer, so it lives until the server's last thread is done with it, however the test
// ends.
struct Counted {
    Signal signal;
    int answered = 0;

    void count() {
        signal.update([this] { ++answered; });
    }
    bool waitAnswered(int count) {
        // Waits for an exact total, not a minimum. The count runs over the whole test, so a test
        // that waited for 4 answers waits for 5 after one more request.
        return signal.waitFor([this, count] { return answered == count; });
    }
};

// The server is handed to the test, which holds it after its own locals, so that it stops first.
struct ServerFixture : ::testing::Test {
    std::uint16_t port = 0;

    // The returned pointer is the sole owner; ignoring it would destroy the server at once, hence
    // nodiscard.
    [[nodiscard]] std::unique_ptr<NWHTTPServer> serve(NWHTTPServer::Handler handler,
                                                      HeadRefusal refusal = {}) {
        auto server = std::make_unique<NWHTTPServer>(
            0, std::move(handler), std::nullopt, std::nullopt, std::map<std::string, std::string>{},
            std::move(refusal));
        // Port 0 lets the system choose a free port, so the number is known only after start.
        port = server->start();
        EXPECT_NE(port, 0);
        EXPECT_EQ(server->port(), port);
        return server;
    }
    [[nodiscard]] std::unique_ptr<NWHTTPServer> serveEcho() {
        return serve([](HTTPRequest request, std::shared_ptr<HTTPReply> reply) {
            reply->respond(HTTPResponse{200,
                                        {},
                                        request.method + " " + request.target + " " +
                                            request.remoteAddressDescription + " " + request.body});
        });
    }
};

TEST_F(ServerFixture, KeepsTheConnectionAcrossRequestsAndNamesTheClient) {
    const auto server = serveEcho();
    LoopbackClient client(port);
    client.send(get("/one"));
    const auto first = client.readResponse();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(first->find("Connection: keep-alive\r\n"), std::string::npos);
    EXPECT_EQ(bodyOf(*first), "GET /one 127.0.0.1 ");
    // Sent on the same connection, with a body and a query, to show that the first exchange left
    // no stray bytes and that the target keeps its query.
    client.send("POST /two?x=1 HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody");
    const auto second = client.readResponse();
    ASSERT_TRUE(second);
    EXPECT_EQ(bodyOf(*second), "POST /two?x=1 127.0.0.1 body");
}

// A HEAD answer says how long the body would be but carries none, so the next answer on the
// connection starts right after its head.
TEST_F(ServerFixture, AHeadAnswerCarriesNoBody) {
    const auto server = serveEcho();
    LoopbackClient client(port);
    // Both requests go out together, so the second answer follows the first directly and would be
    // displaced by any body bytes sent for HEAD.
    client.send("HEAD /one HTTP/1.1\r\n\r\n" + get("/two"));
    ASSERT_TRUE(client.readUntil("HTTP/1.1 200 OK", 2));
    ASSERT_TRUE(client.readUntil("GET /two", 1));
    const std::string& both = client.pending;
    const std::size_t firstEnd = both.find("\r\n\r\n") + 4;
    const std::string length =
        "Content-Length: " + std::to_string(std::string("HEAD /one 127.0.0.1 ").size()) + "\r\n";
    // A missing header fails as well, since npos is larger than any position.
    EXPECT_LT(both.find(length), firstEnd) << both;
    // Searching from offset 1 skips the first status line; the second one must begin exactly where
    // the first head ends.
    EXPECT_EQ(both.find("HTTP/1.1 200 OK", 1), firstEnd) << both;
}

TEST_F(ServerFixture, AnswerLargerThanTheSocketTakesArrivesWholeThenTheNextOne) {
    std::string large(8 << 20, 'x');
    for (std::size_t i = 0; i < large.size(); i += 4096) {
        // Marks the start of each 4096-byte block with a letter, 'a' at 0, 'b' at 4096, and 'a'
        // again at 106496, so that a lost or misplaced block shows up in the comparison.
        large[i] = static_cast<char>('a' + (i / 4096) % 26);
    }
    const auto counted = std::make_shared<Counted>();
    // The body is captured by copy, so the handler does not depend on the test's local variable.
    const auto server =
        serve([counted, large](HTTPRequest request, std::shared_ptr<HTTPReply> reply) {
            reply->respond(HTTPResponse{200, {}, request.path() == "/large" ? large : "small"});
            counted->count();
        });
    LoopbackClient client(port);
    client.send(get("/large") + get("/small"));
    // The client reads only once both answers were handed over, so the first fills the socket.
    ASSERT_TRUE(counted->waitAnswered(2));
    const auto first = client.readResponse();
    const auto second = client.readResponse();
    ASSERT_TRUE(first && second);
    // Compared inside EXPECT_TRUE so that a failure does not print 8 MiB of text.
    EXPECT_TRUE(bodyOf(*first) == large);
    EXPECT_EQ(bodyOf(*second), "small");
}

// Files in a directory of the test's own, removed afterwards.
struct FileFixture : ServerFixture {
    // Process id and test name keep runs that happen at the same time out of each other's
    // directories.
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() /
        ("http-files-" + std::to_string(::getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());

    void SetUp() override { std::filesystem::create_directories(directory); }
    // Runs after the test body, when the server held there as a local is already destroyed and no
    // longer serves these files.
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::string write(const std::string& name, const std::string& bytes) {
        const auto path = (directory / name).string();
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(FileFixture, FileAnswersArriveWholeInOrderAndAPeerLeavingMidFileHarmsNothing) {
    std::string large(8 << 20, 'x');
    for (std::size_t i = 0; i < large.size(); i += 4096) {
        large[i] = static_cast<char>('a' + (i / 4096) % 26);
    }
    const std::string largePath = write("large.png", large);
    const std::string emptyPath = write("empty.png", "");
    const auto counted = std::make_shared<Counted>();
    const auto server = serve(
        [counted, largePath, emptyPath](HTTPRequest request, std::shared_ptr<HTTPReply> reply) {
            HTTPResponse response{200, {{"Content-Type", "image/png"}}, "small"};
            if (request.path() != "/small") {
                // The content comes from the file here, so the default text must go.
                response.body.clear();
                response.file = BodyFile::open(request.path() == "/large" ? largePath : emptyPath);
            }
            // Counted first: the test may end as soon as the last answer arrives.
            counted->count();
            reply->respond(std::move(response));
        });
    {
        LoopbackClient client(port);
        // A large file, an empty one and an in-memory body follow each other, which covers the
        // change between the two kinds of body, and a file of no bytes that must still let the
        // next answer start.
        client.send(get("/large") + get("/empty") + get("/small") + get("/large"));
        // Read only once all were handed over, so the first file fills the socket.
        ASSERT_TRUE(counted->waitAnswered(4));
        const auto first = client.readResponse();
        const auto second = client.readResponse();
        const auto third = client.readResponse();
        const auto fourth = client.readResponse();
        ASSERT_TRUE(first && second && third && fourth);
        // 8 << 20 is 8388608, the full size of the file.
        EXPECT_NE(first->find("Content-Length: 8388608\r\n"), std::string::npos);
        EXPECT_TRUE(bodyOf(*first) == large);
        EXPECT_NE(second->find("Content-Length: 0\r\n"), std::string::npos);
        EXPECT_EQ(bodyOf(*second), "");
        EXPECT_EQ(bodyOf(*third), "small");
        EXPECT_TRUE(bodyOf(*fourth) == large);
    }
    {
        // Gone with most of a file unsent: the failed write ends that connection only.
        LoopbackClient leaving(port);
        leaving.send(get("/large"));
        // The fifth request overall. The client goes out of scope right after it, having read
        // nothing.
        ASSERT_TRUE(counted->waitAnswered(5));
    }
    // A fresh connection shows that the server itself still works after the broken transfer.
    LoopbackClient client(port);
    client.send(get("/small"));
    const auto after = client.readResponse();
    ASSERT_TRUE(after);
    EXPECT_EQ(bodyOf(*after), "small");
}

TEST_F(FileFixture, FileCutShortEndsTheConnectionInsteadOfLeavingTheClientWaiting) {
    const std::string path = write("card.png", std::string(1 << 20, 'c'));
    const auto server = serve([path](HTTPRequest, std::shared_ptr<HTTPReply> reply) {
        HTTPResponse response{200, {}, ""};
        response.file = BodyFile::open(path);
        // The file is opened at 1048576 bytes and cut to 100 before the answer goes out, so
        // reading runs dry long before the announced end.
        std::filesystem::resize_file(path, 100);
        reply->respond(std::move(response));
    });
    LoopbackClient client(port);
    client.send(get("/card.png"));
    // No whole response can come; the point is that the read ends because the connection does.
    EXPECT_FALSE(client.readResponse());
}

TEST_F(ServerFixture, ListensOnIPv6Too) {
    const auto server = serveEcho();
    // Held by pointer so that the connection attempt can sit inside the try while the client is
    // used after it.
    std::unique_ptr<LoopbackClient> client;
    try {
        client = std::make_unique<LoopbackClient>(port, true);
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    client->send(get("/six"));
    const auto response = client->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(bodyOf(*response), "GET /six ::1 ");
}

TEST_F(ServerFixture, ConnectionCloseIsAnsweredThenDropped) {
    const auto server = serveEcho();
    LoopbackClient client(port);
    // The mixed-case value must work like "close"; the answer below carries the lower-case form.
    client.send(get("/bye", "Connection: Close\r\n"));
    const auto response = client.readResponse();
    ASSERT_TRUE(response);
    EXPECT_NE(response->find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerFixture, RefusalsAreAnsweredThenTheConnectionCloses) {
    // Counts handler calls from server threads, so it is atomic, and shared so that it lives as
    // long as the handler does.
    const auto handled = std::make_shared<std::atomic<int>>(0);
    const auto server = serve(
        [handled](HTTPRequest, std::shared_ptr<HTTPReply> reply) {
            ++*handled;
            reply->respond(HTTPResponse{200, {}, "ok"});
        },
        [](const HTTPRequest& head, std::int64_t length) -> std::optional<HTTPResponse> {
            if (head.path() == "/upload" && length > 16) {
                return HTTPResponse::json(413, {{"error", "Photo is too large"}});
            }
            return std::nullopt;
        });
    struct Refusal {
        std::string bytes;
        std::string statusLine;
        std::string body;
    };
    // The first case puts a valid request behind the malformed one: it must not be handled,
    // because after a parse failure nobody can tell where the next request begins. The second
    // sends its whole 100000-byte body, yet the refusal must still reach the client.
    const std::vector<Refusal> refusals = {
        {"NONSENSE\r\n\r\n" + get("/after"), "HTTP/1.1 400 Bad Request",
         R"({"error":"Malformed request"})"},
        {"POST /upload HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x'),
         "HTTP/1.1 413 Payload Too Large", R"({"error":"Photo is too large"})"},
        {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required",
         R"({"error":"Chunked upload is not supported. Send the body with a Content-Length."})"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.statusLine);
        // A new connection per case, since a refusal ends the one it was sent on.
        LoopbackClient client(port);
        client.send(refusal.bytes);
        const auto response = client.readResponse();
        ASSERT_TRUE(response);
        EXPECT_TRUE(response->starts_with(refusal.statusLine + "\r\n"));
        EXPECT_NE(response->find("Content-Type: application/json\r\n"), std::string::npos);
        EXPECT_NE(response->find("Connection: close\r\n"), std::string::npos);
        EXPECT_EQ(bodyOf(*response), refusal.body);
        EXPECT_TRUE(client.closedByServer());
    }
    // Covers the three refused requests and also "/after", which followed the malformed one.
    EXPECT_EQ(*handled, 0);
}

TEST_F(ServerFixture, TwoRequestsInOnePacketAreAnsweredInOrder) {
    const auto server = serveEcho();
    LoopbackClient client(port);
    // The bytes left over after the first head must be kept and parsed as the next request, up to
    // its one-byte body.
    client.send(get("/first") + "POST /second HTTP/1.1\r\nContent-Length: 1\r\n\r\n!");
    const auto first = client.readResponse();
    const auto second = client.readResponse();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(bodyOf(*first), "GET /first 127.0.0.1 ");
    EXPECT_EQ(bodyOf(*second), "POST /second 127.0.0.1 !");
}

// The answer is held back until the refusal that followed it was parsed; it must still come first.
TEST_F(ServerFixture, AnswersOfParsedRequestsPrecedeTheRefusalThatFollowedThem) {
    // The handler stores its replies here and returns without answering, so the test decides when
    // the answers are given.
    struct Held {
        Signal signal;
        std::vector<std::shared_ptr<HTTPReply>> replies;
    };
    const auto held = std::make_shared<Held>();
    const auto server = serve([held](HTTPRequest, std::shared_ptr<HTTPReply> reply) {
        held->signal.update([&] { held->replies.push_back(std::move(reply)); });
    });
    LoopbackClient client(port);
    // The space before the colon in "Host : x" makes the third request malformed, so it is refused
    // without reaching the handler.
    client.send(get("/one") + get("/two") + "GET / HTTP/1.1\r\nHost : x\r\n\r\n");
    // Two stored replies show that the second request was handled while the first was still
    // unanswered.
    ASSERT_TRUE(held->signal.waitFor([&] { return held->replies.size() == 2; }));
    // Handlers of one connection run one after another, so index 0 belongs to "/one" and index 1
    // to "/two".
    held->replies[0]->respond(HTTPResponse{200, {}, "one"});
    held->replies[1]->respond(HTTPResponse{200, {}, "two"});
    const auto first = client.readResponse();
    const auto second = client.readResponse();
    const auto third = client.readResponse();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(bodyOf(*first), "one");
    EXPECT_EQ(bodyOf(*second), "two");
    EXPECT_TRUE(third->starts_with("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_EQ(bodyOf(*third), R"({"error":"Malformed request"})");
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerFixture, HandlersRunInParallelAcrossConnectionsAndSeriallyWithinOne) {
    // The signal guards inside, mostInside and release, while perConnectionLock guards the set of
    // connections that have a handler running.
    struct Inside {
        Signal signal;
        int inside = 0;
        int mostInside = 0;
        int release = 0;
        std::atomic<int> overlapOnOneConnection{0};
        std::mutex perConnectionLock;
        std::set<std::string> busyConnections;
    };
    const auto seen = std::make_shared<Inside>();
    const auto server = serve([seen](HTTPRequest request, std::shared_ptr<HTTPReply> reply) {
        Inside& at = *seen;
        const std::string connection = request.header("x-connection").value_or("");
        {
            std::lock_guard hold(at.perConnectionLock);
            // insert reports false when the name is already present, which means another handler
            // of the same connection has not left yet.
            if (!at.busyConnections.insert(connection).second) {
                ++at.overlapOnOneConnection;
            }
        }
        // With a1 in, inside and mostInside are 1; when b1 enters, both become 2 and the two may
        // go on. As mostInside does not fall again, a2 passes without a partner.
        at.signal.update([&] { at.mostInside = std::max(at.mostInside, ++at.inside); });
        // Two handlers must be inside at once before either may leave.
        at.signal.waitFor([&] { return at.mostInside >= 2 || at.release > 0; });
        {
            std::lock_guard hold(at.perConnectionLock);
            at.busyConnections.erase(connection);
        }
        at.signal.update([&] { --at.inside; });
        reply->respond(HTTPResponse{200, {}, request.target});
    });
    LoopbackClient a(port);
    LoopbackClient b(port);
    // Two requests on one connection give the server a chance to run them side by side, which the
    // set above would notice.
    a.send(get("/a1", "X-Connection: a\r\n") + get("/a2", "X-Connection: a\r\n"));
    b.send(get("/b1", "X-Connection: b\r\n"));
    const auto a1 = a.readResponse();
    const auto a2 = a.readResponse();
    const auto b1 = b.readResponse();
    seen->signal.update([&] { ++seen->release; });
    ASSERT_TRUE(a1 && a2 && b1);
    EXPECT_EQ(bodyOf(*a1), "/a1");
    EXPECT_EQ(bodyOf(*a2), "/a2");
    EXPECT_EQ(bodyOf(*b1), "/b1");
    std::lock_guard hold(seen->signal.lock);
    EXPECT_GE(seen->mostInside, 2);
    EXPECT_EQ(seen->overlapOnOneConnection, 0);
}

TEST_F(ServerFixture, AnswerFromAnotherThreadLaterAndAThrowingHandlerGets500) {
    struct Later {
        std::mutex lock;
        std::vector<std::thread> threads;
        // Destroying a std::thread that is still joinable ends the program, so each is joined
        // first.
        ~Later() {
            for (auto& thread : threads) {
                thread.join();
            }
        }
    };
    // Joined by whichever goes last, the test or the server's handler.
    const auto later = std::make_shared<Later>();
    const auto server = serve([later](HTTPRequest request, std::shared_ptr<HTTPReply> reply) {
        if (request.path() == "/throw") {
            // The exception's text becomes the error field of the 500 answer checked below.
            throw std::runtime_error("Card renderer is gone");
        }
        std::lock_guard hold(later->lock);
        // The thread holds its own copy of the reply, which keeps it alive after the handler has
        // returned.
        later->threads.emplace_back([reply] { reply->respond(HTTPResponse{202, {}, "later"}); });
    });
    LoopbackClient client(port);
    client.send(get("/later"));
    const auto first = client.readResponse();
    client.send(get("/throw"));
    const auto second = client.readResponse();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->starts_with("HTTP/1.1 202 Accepted\r\n"));
    EXPECT_TRUE(second->starts_with("HTTP/1.1 500 Internal Server Error\r\n"));
    EXPECT_EQ(bodyOf(*second), R"({"error":"Card renderer is gone"})");
}

struct StreamFixture : ServerFixture {
    // Guards the streams and the closed count, which handlers change on server threads. A test
    // must not close a stream while holding its lock, because the close handler takes it too.
    Signal signal;
    std::vector<std::shared_ptr<SSEConnection>> streams;
    int closed = 0;
    // Last, so that it goes first: close handlers touch the members above.
    std::unique_ptr<NWHTTPServer> server;

    void serveStreams() {
        server = serve([this](HTTPRequest, std::shared_ptr<HTTPReply> reply) {
            auto stream = reply->startStream("text/event-stream");
            // Added before the stream is published below, so a test that sees the stream can rely
            // on its close being counted.
            stream->addCloseHandler([this] { signal.update([this] { ++closed; }); });
            signal.update([&] { streams.push_back(stream); });
        });
    }
};

TEST_F(StreamFixture, EventsFromSeveralThreadsArriveWholeAndInOrder) {
    serveStreams();
    LoopbackClient client(port);
    client.send(get("/events"));
    ASSERT_TRUE(signal.waitFor([&] { return streams.size() == 1; }));
    const auto stream = streams[0];
    constexpr int THREADS = 4;
    constexpr int EVENTS = 200;
    const std::string padding(3000, 'p');
    std::vector<std::thread> senders;
    for (int t = 0; t < THREADS; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < EVENTS; ++i) {
                stream->send("tick", R"({"t":)" + std::to_string(t) + R"(,"i":)" +
                                         std::to_string(i) + R"(,"p":")" + padding + R"("})");
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    // The stream head ends in "\r\n\r\n", which contains no "\n\n", so this counts events alone: 4
    // * 200 = 800.
    ASSERT_TRUE(client.readUntil("\n\n", THREADS * EVENTS));
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                             "Cache-Control: no-cache\r\nConnection: keep-alive\r\n\r\n";
    ASSERT_TRUE(client.pending.starts_with(head));
    // A view into the client's buffer, valid because nothing more is read from here on.
    std::string_view rest = std::string_view(client.pending).substr(head.size());
    std::vector<int> next(THREADS, 0);
    for (int n = 0; n < THREADS * EVENTS; ++n) {
        const std::size_t end = rest.find("\n\n");
        const std::string_view frame = rest.substr(0, end);
        rest.remove_prefix(end + 2);
        ASSERT_TRUE(frame.starts_with("event: tick\ndata: {\"t\":")) << frame.substr(0, 60);
        // "event: tick\n" takes 12 characters, "data: " 6 and {"t": 5, so the thread digit stands
        // at index 23.
        const int t = frame[23] - '0';
        ASSERT_TRUE(t >= 0 && t < THREADS) << frame.substr(0, 40);
        // Events of different threads may interleave freely, but each thread's numbers must rise
        // by one. Comparing the whole frame also catches bytes of two events mixed together.
        const std::string expected = "event: tick\ndata: {\"t\":" + std::to_string(t) +
                                     ",\"i\":" + std::to_string(next[t]++) + ",\"p\":\"" + padding +
                                     "\"}";
        ASSERT_TRUE(frame == expected) << "frame " << n << " starts " << frame.substr(0, 40);
    }
    EXPECT_TRUE(rest.empty());
}

// One event goes to many streams from a thread outside the server, as a show publishes it, while
// the clients read nothing: their sockets fill and the rest of every stream waits for room. Each
// stream still gets every event whole, in the order sent, with its own bytes.
TEST_F(StreamFixture, EventsToManyStreamsThatStopReadingArriveWholeInSendOrder) {
    serveStreams();
    constexpr std::size_t STREAMS = 6;
    constexpr int ROUNDS = 10;
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (std::size_t i = 0; i < STREAMS; ++i) {
        clients.push_back(std::make_unique<LoopbackClient>(port));
        // The clients send their request and then read nothing until all events have been sent.
        clients.back()->send(get("/events"));
    }
    ASSERT_TRUE(signal.waitFor([&] { return streams.size() == STREAMS; }));
    const std::string padding(200000, 'p');
    const auto data = [&](const char* kind, int round) {
        return std::string(R"({")") + kind + R"(":)" + std::to_string(round) + R"(,"p":")" +
               padding + R"("})";
    };
    // Each round: one event to every stream, then another one to every stream in reverse order.
    for (int round = 0; round < ROUNDS; ++round) {
        for (const auto& stream : streams) {
            stream->send("tick", data("tick", round));
        }
        // The reverse order means no stream is consistently served first, so a result that depends
        // on position would show.
        for (auto stream = streams.rbegin(); stream != streams.rend(); ++stream) {
            (*stream)->send("tock", data("tock", round));
        }
    }
    for (const auto& stream : streams) {
        stream->send("end", "{}");
    }
    // One round adds two events of 200037 bytes; ten rounds and the 21-byte end event make 4000761
    // bytes per stream.
    std::string expected;
    for (int round = 0; round < ROUNDS; ++round) {
        expected += "event: tick\ndata: " + data("tick", round) + "\n\n";
        expected += "event: tock\ndata: " + data("tock", round) + "\n\n";
    }
    expected += "event: end\ndata: {}\n\n";
    for (std::size_t i = 0; i < STREAMS; ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        LoopbackClient& client = *clients[i];
        // Two events in each of 10 rounds plus the final one make 21 frames.
        ASSERT_TRUE(client.readUntil("\n\n", 2 * ROUNDS + 1));
        const std::size_t head = client.pending.find("\r\n\r\n") + 4;
        // The size is checked first: the same number of frames with extra or missing bytes already
        // fails here, without printing megabytes.
        ASSERT_EQ(client.pending.size() - head, expected.size());
        EXPECT_TRUE(client.pending.compare(head, std::string::npos, expected) == 0);
    }
}

TEST_F(StreamFixture, StopClosesEveryConnectionAndRunsStreamCloseHandlers) {
    serveStreams();
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<LoopbackClient>(port));
        clients.back()->send(get("/events"));
    }
    ASSERT_TRUE(signal.waitFor([&] { return streams.size() == 3; }));
    // A connection with half a request head has no handler and no stream, yet stop must close it
    // too.
    LoopbackClient idle(port);
    idle.send("GET /partial HTTP/1.1\r\n");
    server->stop();
    {
        std::lock_guard hold(signal.lock);
        // Read without waiting, because the handlers have to be finished when stop returns, not
        // some time later.
        EXPECT_EQ(closed, 3) << "close handlers ran before stop returned";
    }
    for (auto& client : clients) {
        SCOPED_TRACE(&client - clients.data());
        // The stream head was written before the stop and must still be readable afterwards.
        EXPECT_TRUE(client->readUntil("\r\n\r\n", 1));
        client->pending.clear();
        EXPECT_TRUE(client->closedByServer());
    }
    EXPECT_TRUE(idle.closedByServer());
    for (const auto& stream : streams) {
        EXPECT_FALSE(stream->isOpen());
    }
}

// Ending a stream while its client reads nothing: the events already sent still arrive whole,
// then the connection closes; nothing sent after the end is written.
TEST_F(StreamFixture, EndingAStreamWritesWhatWasSentThenClosesTheConnection) {
    serveStreams();
    LoopbackClient client(port);
    client.send(get("/events"));
    ASSERT_TRUE(signal.waitFor([&] { return streams.size() == 1; }));
    const std::string padding(200000, 'p');
    for (int i = 0; i < 10; ++i) {
        streams[0]->send("tick", R"({"p":")" + padding + R"("})");
    }
    // Unlike close(), which silences the stream, end() lets the queued events go out first; isOpen
    // is false at once either way.
    streams[0]->end();
    streams[0]->send("late", "{}");
    EXPECT_FALSE(streams[0]->isOpen());
    ASSERT_TRUE(client.readUntil("\n\n", 10));
    const std::size_t head = client.pending.find("\r\n\r\n") + 4;
    // Each event is the padding plus 28 characters: 12 for the event line, 6 for "data: ", 6
    // before the padding, 2 after it and 2 line feeds. Ten make 2000280 bytes, so "late" cannot be
    // among them.
    EXPECT_EQ(client.pending.size() - head, 10 * (padding.size() + 28));
    client.pending.clear();
    EXPECT_TRUE(client.closedByServer());
    std::lock_guard hold(signal.lock);
    EXPECT_EQ(closed, 1);
}

TEST_F(StreamFixture, PeerLeavingClosesItsStream) {
    serveStreams();
    {
        // Leaving this scope disconnects the client, the one thing that can end the stream here.
        LoopbackClient client(port);
        client.send(get("/events"));
        ASSERT_TRUE(signal.waitFor([&] { return streams.size() == 1; }));
    }
    // The server notices the departure on its own thread, so the test has to wait for the close
    // handler.
    EXPECT_TRUE(signal.waitFor([&] { return closed == 1; }));
    streams[0]->send("after", "{}"); // writes nothing, fails nothing
}

TEST_F(StreamFixture, EveryStreamOfOneConnectionClosesWhenItLeaves) {
    serveStreams();
    {
        LoopbackClient client(port);
        // The second request is handled although the first stream is still open, so one connection
        // carries two streams and its end must close both.
        client.send(get("/events") + get("/events"));
        ASSERT_TRUE(signal.waitFor([&] { return streams.size() == 2; }));
    }
    EXPECT_TRUE(signal.waitFor([&] { return closed == 2; }));
    EXPECT_FALSE(streams[0]->isOpen());
    EXPECT_FALSE(streams[1]->isOpen());
}

// A handler still running when stop() begins (it waits for stop to close a stream) has returned
// by the time stop() does.
TEST(ServerStopTest, StopReturnsOnceTheHandlersStillRunningHaveReturned) {
    // These locals are captured by reference, so they stand before the server, whose destruction
    // comes first.
    Signal signal;
    int streams = 0;
    int closed = 0;
    bool working = false;
    bool finished = false;
    NWHTTPServer server(0, [&](HTTPRequest request, std::shared_ptr<HTTPReply> reply) {
        if (request.path() == "/events") {
            reply->startStream("text/event-stream")->addCloseHandler([&] {
                signal.update([&] { ++closed; });
            });
            signal.update([&] { ++streams; });
            return;
        }
        signal.update([&] { working = true; });
        // Ends when stop closes the event stream and its handler raises the count. Should stop
        // wait for handlers before closing streams, this would hold it up until the 10-second
        // limit.
        signal.waitFor([&] { return closed == 1; });
        signal.update([&] { finished = true; });
        reply->respond(HTTPResponse{200, {}, "late"});
    });
    const std::uint16_t port = server.start();
    LoopbackClient events(port);
    events.send(get("/events"));
    ASSERT_TRUE(signal.waitFor([&] { return streams == 1; }));
    // A separate connection, so that the blocked handler and the open stream do not share one.
    LoopbackClient work(port);
    work.send(get("/work"));
    ASSERT_TRUE(signal.waitFor([&] { return working; }));
    server.stop();
    // Read without the lock: only the joining of the handler's thread orders this after its write.
    EXPECT_TRUE(finished);
}

// The last owner may let go of the server on one of the server's own threads: the server still
// closes everything before the owner's call returns, and its threads end on their own.
TEST(ServerStopTest, AServerLetGoOnItsOwnThreadClosesEverything) {
    // Owner holds the server and the server's callbacks hold the owner. That cycle keeps both
    // alive until release() takes the server out.
    struct Owner {
        Signal signal;
        std::unique_ptr<NWHTTPServer> server;
        bool released = false;

        void release() {
            std::unique_ptr<NWHTTPServer> last;
            // Moved out under the lock but destroyed after it, so the shutdown does not run with
            // the signal locked. A second call finds a null pointer and destroys nothing.
            signal.update([&] { last = std::move(server); });
            last.reset();
            // Set after the destructor has returned, so whoever waits for it sees a server that
            // has finished closing.
            signal.update([&] { released = true; });
        }
    };
    struct Case {
        const char* name;
        bool inHeadCheck; // else in the handler
    };
    for (const Case& c : {Case{"in the handler", false}, Case{"in the head check", true}}) {
        SCOPED_TRACE(c.name);
        // Owned by the server's callbacks too, so that it outlives the threads that touch it.
        auto owner = std::make_shared<Owner>();
        auto server = std::make_unique<NWHTTPServer>(
            0,
            [owner](HTTPRequest, std::shared_ptr<HTTPReply> reply) {
                reply->respond(HTTPResponse{200, {}, "bye"});
                owner->release();
            },
            std::nullopt, std::nullopt, std::map<std::string, std::string>{},
            [owner, inHeadCheck = c.inHeadCheck](const HTTPRequest& head, std::int64_t) {
                if (inHeadCheck && head.path() == "/bye") {
                    owner->release();
                }
                return std::optional<HTTPResponse>();
            });
        const std::uint16_t port = server->start();
        // The server is handed over before "/bye" is sent, so release() finds it there.
        owner->signal.update([&] { owner->server = std::move(server); });
        LoopbackClient idle(port);
        idle.send("GET /partial HTTP/1.1\r\n");
        LoopbackClient client(port);
        client.send(get("/bye"));
        ASSERT_TRUE(owner->signal.waitFor([&] { return owner->released; }));
        EXPECT_TRUE(idle.closedByServer());
        // The listener must be gone as well, not just the open connections.
        EXPECT_FALSE(testing::acceptsConnections(port));
    }
}

TEST(ServerPortTest, FixedPortIsReusableAndABusyPortFailsStart) {
    auto handler = [](HTTPRequest, std::shared_ptr<HTTPReply> reply) {
        reply->respond(HTTPResponse{200, {}, ""});
    };
    std::uint16_t port = 0;
    {
        // Started on port 0 to learn a free port number, then destroyed so that the number can be
        // used again.
        NWHTTPServer probe(0, handler);
        port = probe.start();
    }
    {
        NWHTTPServer first(port, handler);
        ASSERT_EQ(first.start(), port);
        LoopbackClient client(port);
        // Asking for close makes the server end the connection, and TIME_WAIT stays with the side
        // that closes first, here the server's port.
        client.send(get("/", "Connection: close\r\n"));
        ASSERT_TRUE(client.readResponse());
        first.stop();
    }
    // The closed connection leaves the port in TIME_WAIT; address reuse lets a new server bind it.
    NWHTTPServer again(port, handler);
    EXPECT_EQ(again.start(), port);
    // Address reuse must not let two servers listen on one port. Constructing the second is fine;
    // its start has to throw while the first still listens.
    NWHTTPServer busy(port, handler);
    EXPECT_THROW(busy.start(), std::system_error);
}

TEST(DescribeEndpointTest, HostTextWithoutPortOrUnknown) {
    EXPECT_EQ(describeAddress(asio::ip::make_address("192.168.1.20")), "192.168.1.20");
    // An IPv4 address mapped into IPv6, as a listener for both families reports it, is shown in
    // plain IPv4 form.
    EXPECT_EQ(describeAddress(asio::ip::make_address("::ffff:10.0.0.7")), "10.0.0.7");
    EXPECT_EQ(describeAddress(asio::ip::make_address("fe80::1")), "fe80::1");
    asio::io_context io;
    // This socket has no peer, so asking for its remote address fails; the text must be "unknown"
    // and not an exception.
    asio::ip::tcp::socket unconnected(io);
    EXPECT_EQ(describeEndpoint(unconnected), "unknown");
}

} // namespace
} // namespace ambertide
