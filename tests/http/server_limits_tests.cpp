// What a slow, idle or greedy client may hold of the server, with short injected times.
#include "http/http_server.hpp"
#include "loopback_client.hpp"
#include "test_support.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace ambertide {
namespace {

using testing::LoopbackClient;
using namespace std::chrono_literals;

std::string get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: test\r\n\r\n";
}

std::string bodyOf(const std::string& response) {
    return response.substr(response.find("\r\n\r\n") + 4);
}

// Serves each request by path: "/hold" and "/events" keep their reply or stream for the test,
// everything else is answered with its path at once; "/keep" is answered and its request kept.
struct LimitsFixture : ::testing::Test {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> _seen;
    // Body heads as the receive thread parsed them, before any body byte.
    std::size_t _bodyHeadsParsed = 0;
    std::vector<std::shared_ptr<HTTPReply>> _held;
    std::vector<std::shared_ptr<SSEConnection>> _streams;
    // Where bodies in files are written; before the kept requests, whose files go with them.
    const testing::TempDir folder;
    std::vector<HTTPRequest> _kept;
    // The time of the body checks, moved on by the test alone.
    const std::shared_ptr<std::atomic<std::int64_t>> clockMs =
        std::make_shared<std::atomic<std::int64_t>>(0);
    std::unique_ptr<NWHTTPServer> server;
    std::uint16_t port = 0;

    ~LimitsFixture() override { server.reset(); }

    // The limits with the test's clock, looked at often.
    ServerLimits onTestClock(ServerLimits limits) const {
        limits.clock = [clock = clockMs] {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock->load()));
        };
        limits.bodyCheckInterval = 2ms;
        return limits;
    }

    void serve(ServerLimits limits) {
        server = std::make_unique<NWHTTPServer>(
            0,
            [this](HTTPRequest request, std::shared_ptr<HTTPReply> reply) {
                std::lock_guard hold(lock);
                _seen.push_back(request.path());
                if (request.path() == "/hold") {
                    _held.push_back(std::move(reply));
                } else if (request.path() == "/keep") {
                    // Moved: the kept request is the only hold on its body's file.
                    _kept.push_back(std::move(request));
                    reply->respond(HTTPResponse{200, {}, "/keep"});
                } else if (request.path() == "/events") {
                    _streams.push_back(reply->startStream("text/event-stream"));
                } else {
                    reply->respond(HTTPResponse{200, {}, request.path()});
                }
                changed.notify_all();
            },
            std::nullopt, std::nullopt, std::map<std::string, std::string>{},
            [this](const HTTPRequest& head, std::int64_t) {
                std::lock_guard hold(lock);
                _bodyHeadsParsed += head.method == "POST" ? 1 : 0;
                changed.notify_all();
                return std::optional<HTTPResponse>();
            },
            limits);
        port = server->start();
    }

    // The receive thread handles one connection's bytes at a time: once a head is parsed, its
    // body's share of the budget is settled before any other connection's bytes are read.
    bool waitBodyHeads(std::size_t count) {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, 10s, [&] { return _bodyHeadsParsed >= count; });
    }
    bool waitSeen(std::size_t count) {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, 10s, [&] { return _seen.size() >= count; });
    }
    // Returns once the receive thread has finished with the bytes sent before: it reads a new
    // connection's request only after it has done with the connection it was on.
    void settle() { answered("/probe"); }
    // A connection whose request was answered.
    std::unique_ptr<LoopbackClient> answered(const std::string& path) {
        auto client = std::make_unique<LoopbackClient>(port);
        client->send(get(path));
        EXPECT_TRUE(client->readResponse()) << path;
        return client;
    }
    std::vector<std::string> seenNow() {
        std::lock_guard hold(lock);
        return _seen;
    }
    std::vector<HTTPRequest> keptNow() {
        std::lock_guard hold(lock);
        return _kept;
    }
    void letGoOfKept() {
        std::lock_guard hold(lock);
        _kept.clear();
    }
    // The names of the files bodies are being written to, with their sizes.
    std::map<std::string, std::uintmax_t> bodyFiles() const {
        std::map<std::string, std::uintmax_t> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            files[entry.path().filename().string()] = entry.file_size();
        }
        return files;
    }
    // Bodies of POST /keep from 100 bytes go to a file of the folder; each body counts for the
    // token of its X-Token header too.
    ServerLimits withBodyFiles(ServerLimits limits) const {
        limits.bodyFolder = folder.path().string();
        limits.bodyFileFromBytes = 100;
        limits.bodyPlan = [](const HTTPRequest& head) {
            return BodyPlan{head.header("x-token").value_or(""), head.path() == "/keep"};
        };
        return limits;
    }
};

ServerLimits shortIdle() {
    ServerLimits limits;
    limits.idleTimeout = 150ms;
    return limits;
}

ServerLimits connectionLimits(std::size_t total, std::size_t perAddress) {
    ServerLimits limits;
    limits.maxConnections = total;
    limits.maxConnectionsPerAddress = perAddress;
    return limits;
}

TEST_F(LimitsFixture, ClientsThatOweTheNextMoveAreClosedAfterTheIdleTime) {
    serve(shortIdle());
    struct Case {
        const char* name;
        std::string bytes;
        bool answered;
    };
    const std::vector<Case> cases = {
        {"nothing sent", "", false},
        {"head never finished", "GET /slow HTTP/1.1\r\nHost: te", false},
        {"idle after its answer", get("/done"), true},
        {"body stalls", "POST /up HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackClient client(port);
        client.send(c.bytes);
        if (c.answered) {
            const auto response = client.readResponse();
            ASSERT_TRUE(response);
            EXPECT_EQ(bodyOf(*response), "/done");
        }
        EXPECT_TRUE(client.closedByServer());
    }
}

// An idle connection opened later is closed first, so the idle time has passed for the others.
TEST_F(LimitsFixture, EventStreamsAndAnswersStillBeingMadeAreNotIdle) {
    serve(shortIdle());
    LoopbackClient stream(port);
    stream.send(get("/events"));
    LoopbackClient waiting(port);
    waiting.send(get("/hold"));
    ASSERT_TRUE(waitSeen(2));
    LoopbackClient idle(port);
    ASSERT_TRUE(idle.closedByServer());

    std::shared_ptr<SSEConnection> events;
    std::shared_ptr<HTTPReply> reply;
    {
        std::lock_guard hold(lock);
        events = _streams.at(0);
        reply = _held.at(0);
    }
    events->send("tick", "{}");
    EXPECT_TRUE(stream.readUntil("event: tick\ndata: {}\n\n", 1));
    reply->respond(HTTPResponse{200, {}, "late"});
    const auto late = waiting.readResponse();
    ASSERT_TRUE(late);
    EXPECT_EQ(bodyOf(*late), "late");
    // Once answered it owes the next move, and its idle time starts over from the answer.
    EXPECT_TRUE(waiting.closedByServer());
}

TEST_F(LimitsFixture, ConnectionsPastTheLimitsWaitOrAreTurnedAwayUntilOthersLeave) {
    serve(connectionLimits(3, 2));
    auto first = answered("/1");
    const auto second = answered("/2");
    {
        LoopbackClient third(port);
        third.send(get("/3"));
        EXPECT_TRUE(third.closedByServer()) << "a third connection from one address";
    }
    ASSERT_TRUE(waitSeen(2));
    first.reset();
    // Served as soon as the server has seen the first one leave.
    std::optional<std::string> served;
    ASSERT_TRUE(testing::waitFor([&] {
        try {
            LoopbackClient fourth(port);
            fourth.send(get("/4"));
            served = fourth.readResponse();
        } catch (const std::runtime_error&) {
            served.reset(); // turned away with a reset
        }
        return served.has_value();
    }));
    EXPECT_EQ(bodyOf(*served), "/4");
    EXPECT_EQ(seenNow().back(), "/4");
    EXPECT_EQ(seenNow().at(2), "/4") << "the turned-away connection was never handled";
}

TEST_F(LimitsFixture, AtTheTotalLimitANewClientWaitsUntilOneLeaves) {
    serve(connectionLimits(2, 256));
    auto first = answered("/1");
    LoopbackClient second(port);
    LoopbackClient third(port); // taken by the system's backlog, not by the server
    third.send(get("/3"));
    second.send(get("/2"));
    ASSERT_TRUE(second.readResponse());
    EXPECT_EQ(seenNow(), (std::vector<std::string>{"/1", "/2"}));
    first.reset();
    const auto served = third.readResponse();
    ASSERT_TRUE(served);
    EXPECT_EQ(bodyOf(*served), "/3");
}

TEST_F(LimitsFixture, UnfinishedBodiesShareOneBudgetAndOneLargerThanAllIsRefused) {
    ServerLimits limits;
    limits.maxBufferedBodyBytes = 1000;
    serve(limits);
    const std::string head = "POST /body HTTP/1.1\r\nContent-Length: 600\r\n\r\n";
    LoopbackClient first(port);
    first.send(head + std::string(300, 'a'));
    ASSERT_TRUE(waitBodyHeads(1)); // the first body holds its share from here on
    LoopbackClient probe(port);
    probe.send(get("/probe"));
    ASSERT_TRUE(probe.readResponse());
    LoopbackClient second(port);
    second.send(head + std::string(100, 'b'));
    ASSERT_TRUE(waitBodyHeads(2));
    probe.send(get("/probe"));
    ASSERT_TRUE(probe.readResponse());
    second.send(std::string(500, 'b'));
    probe.send(get("/probe"));
    ASSERT_TRUE(probe.readResponse());
    EXPECT_EQ(seenNow(), (std::vector<std::string>{"/probe", "/probe", "/probe"}))
        << "second body waits";
    first.send(std::string(300, 'a'));
    ASSERT_TRUE(first.readResponse() && second.readResponse());
    EXPECT_EQ(seenNow(),
              (std::vector<std::string>{"/probe", "/probe", "/probe", "/body", "/body"}));

    LoopbackClient tooLarge(port);
    tooLarge.send("POST /body HTTP/1.1\r\nContent-Length: 1001\r\n\r\n");
    const auto refused = tooLarge.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->starts_with("HTTP/1.1 413 Payload Too Large\r\n"));
    EXPECT_EQ(bodyOf(*refused), R"({"error":"Request is too large"})");
}

std::string bodyHead(std::size_t length) {
    return "POST /body HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Each body's rate is measured over windows of the test's clock; one piece before the window ends
// is all a body sends here, so its bytes are in when the clock moves.
TEST_F(LimitsFixture, ABodySlowerThanTheMinimumRateIsClosedAndOneAtTheRateGoesOn) {
    serve(onTestClock({}));
    LoopbackClient slow(port);
    slow.send(bodyHead(100000) + std::string(100, 's'));
    LoopbackClient steady(port);
    steady.send(bodyHead(30000) + std::string(20000, 'f'));
    ASSERT_TRUE(waitBodyHeads(2));
    settle();
    clockMs->store(11000); // 1 KiB/s over 11 s: 11,264 bytes
    EXPECT_TRUE(slow.closedByServer());
    steady.send(std::string(10000, 'f'));
    const auto answer = steady.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(bodyOf(*answer), "/body");
}

TEST_F(LimitsFixture, ABodyThatWaitedTooLongForRoomIsRefusedAndTheOneHoldingItGoesOn) {
    ServerLimits limits;
    limits.maxBufferedBodyBytes = 1000;
    limits.minBodyBytesPerSecond = 0;
    serve(onTestClock(limits));
    LoopbackClient holding(port);
    holding.send(bodyHead(600) + std::string(100, 'h'));
    ASSERT_TRUE(waitBodyHeads(1));
    LoopbackClient waiting(port);
    waiting.send(bodyHead(600));
    ASSERT_TRUE(waitBodyHeads(2));
    settle();
    clockMs->store(limits.bodyWaitTimeout.count());
    const auto refused = waiting.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
    EXPECT_EQ(bodyOf(*refused), R"({"error":")" + std::string(SERVER_BUSY_MESSAGE) + R"("})");
    EXPECT_TRUE(waiting.closedByServer());
    holding.send(std::string(500, 'h'));
    const auto answer = holding.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(bodyOf(*answer), "/body");
}

// One address's bodies may hold the budget over one more than the addresses wanting room (here
// 1200 / 2 while it is alone): its second body waits, and another address's body is let in past
// it. The waiting ones follow in turn as the others finish.
TEST_F(LimitsFixture, OneAddressHoldsAtMostItsShareAndAnotherIsLetInPastItsWaitingBodies) {
    ServerLimits limits;
    limits.maxBufferedBodyBytes = 1200;
    serve(onTestClock(limits));
    std::vector<std::unique_ptr<LoopbackClient>> greedy;
    for (int i = 0; i < 3; ++i) {
        greedy.push_back(std::make_unique<LoopbackClient>(port, false, "127.0.0.2"));
        greedy.back()->send(bodyHead(400) + "g");
        ASSERT_TRUE(waitBodyHeads(static_cast<std::size_t>(i) + 1));
    }
    LoopbackClient other(port, false, "127.0.0.3");
    other.send(bodyHead(400) + std::string(400, 'o'));
    const auto answer = other.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(bodyOf(*answer), "/body");
    EXPECT_EQ(seenNow(), (std::vector<std::string>{"/body"}));
    for (const auto& client : greedy) {
        client->send(std::string(399, 'g'));
    }
    for (const auto& client : greedy) {
        ASSERT_TRUE(client->readResponse());
    }
    EXPECT_EQ(seenNow().size(), 4u);
}

std::string keepHead(std::size_t length, const std::string& token = "") {
    return "POST /keep HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n" +
           (token.empty() ? "" : "X-Token: " + token + "\r\n") + "\r\n";
}

// A large body of a route that takes it from a file is written there while it arrives, and not
// held in memory; the request after it on the connection is read as usual. The file goes with
// the last hold on its request. Small bodies and those of other routes stay in memory.
TEST_F(LimitsFixture, ALargeBodyArrivesInAFileThatGoesWithItsRequest) {
    serve(withBodyFiles({}));
    struct Case {
        const char* name;
        std::string path;
        std::size_t length;
        bool inFile;
    };
    const Case cases[] = {
        {"large, to a file", "/keep", 5000, true},
        {"below the size for a file", "/keep", 99, false},
        {"a route that takes its body in memory", "/other", 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body(c.length, 'x');
        for (std::size_t i = 0; i < body.size(); ++i) {
            body[i] = static_cast<char>('a' + i % 26);
        }
        const std::size_t half = body.size() / 2;
        LoopbackClient client(port);
        client.send("POST " + c.path + " HTTP/1.1\r\nContent-Length: " + std::to_string(c.length) +
                    "\r\n\r\n" + body.substr(0, half));
        ASSERT_TRUE(waitBodyHeads(static_cast<std::size_t>(&c - cases) + 1));
        settle();
        const auto files = bodyFiles();
        if (c.inFile) {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_TRUE(files.begin()->first.starts_with(".incoming-"));
            EXPECT_EQ(files.begin()->second, half) << "written as it arrives";
        } else {
            EXPECT_TRUE(files.empty());
        }
        client.send(body.substr(half) + get("/after"));
        ASSERT_TRUE(client.readResponse());
        const auto after = client.readResponse();
        ASSERT_TRUE(after);
        EXPECT_EQ(bodyOf(*after), "/after");
        if (c.path == "/keep") {
            const auto kept = keptNow();
            ASSERT_EQ(kept.size(), 1u);
            if (c.inFile) {
                ASSERT_TRUE(kept[0].bodyFile);
                EXPECT_TRUE(kept[0].body.empty());
                EXPECT_EQ(kept[0].bodyFile->read(0, body.size() + 1), body);
                EXPECT_EQ(kept[0].bodyFile->read(26, 3), "abc");
            } else {
                EXPECT_FALSE(kept[0].bodyFile);
                EXPECT_EQ(kept[0].body, body);
            }
            letGoOfKept();
        }
        EXPECT_TRUE(bodyFiles().empty());
    }
    // A folder removed while the server runs is made again.
    std::filesystem::remove_all(folder.path());
    LoopbackClient client(port);
    client.send(keepHead(5000) + std::string(2500, 'r'));
    ASSERT_TRUE(waitBodyHeads(std::size(cases) + 1));
    client.send(std::string(2500, 'r'));
    ASSERT_TRUE(client.readResponse());
    ASSERT_EQ(keptNow().size(), 1u);
    EXPECT_EQ(keptNow()[0].bodyFile->read(0, 5000), std::string(5000, 'r'));
}

// A finished body in a file still holds its room until its request lets go of the file: the next
// large body waits, unread, while bodies in memory go on, and follows once the file is gone.
TEST_F(LimitsFixture, ABodyInAFileHoldsItsRoomUntilItsRequestLetsGoOfIt) {
    ServerLimits limits;
    limits.maxFileBodyBytes = 3000;
    serve(withBodyFiles(limits));
    LoopbackClient first(port, false, "127.0.0.2");
    first.send(keepHead(2000) + std::string(2000, 'f'));
    ASSERT_TRUE(first.readResponse());
    LoopbackClient second(port, false, "127.0.0.3");
    second.send(keepHead(2000) + std::string(2000, 's'));
    ASSERT_TRUE(waitBodyHeads(2));
    LoopbackClient inMemory(port, false, "127.0.0.4");
    inMemory.send("POST /other HTTP/1.1\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'm'));
    const auto other = inMemory.readResponse();
    ASSERT_TRUE(other);
    EXPECT_EQ(bodyOf(*other), "/other");
    EXPECT_EQ(keptNow().size(), 1u) << "the second body waits";
    EXPECT_EQ(bodyFiles().size(), 1u);

    letGoOfKept();
    const auto answer = second.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(bodyOf(*answer), "/keep");
    const auto kept = keptNow();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bodyFile->read(0, 3000), std::string(2000, 's'));

    // Larger than all the room bodies in files have: refused at its head.
    LoopbackClient tooLarge(port);
    tooLarge.send(keepHead(3001));
    const auto refused = tooLarge.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->starts_with("HTTP/1.1 413 Payload Too Large\r\n"));
}

// A sender that leaves in the middle of its body takes its file and its room with it: a body
// that needs all the room is let in after it.
TEST_F(LimitsFixture, ASenderLeavingMidBodyLeavesNoFileAndGivesItsRoomBack) {
    ServerLimits limits;
    limits.maxFileBodyBytes = 3000;
    serve(withBodyFiles(limits));
    {
        LoopbackClient leaving(port, false, "127.0.0.2");
        leaving.send(keepHead(3000) + std::string(1000, 'l'));
        ASSERT_TRUE(waitBodyHeads(1));
        settle();
        EXPECT_EQ(bodyFiles().size(), 1u);
    }
    LoopbackClient next(port, false, "127.0.0.3");
    next.send(keepHead(3000) + std::string(3000, 'n'));
    const auto answer = next.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(bodyOf(*answer), "/keep");
    letGoOfKept();
    EXPECT_TRUE(bodyFiles().empty());
}

// A body whose file cannot be made or cannot take its bytes (a full disk, here a file size
// limit) is refused with the failure's text and no path; nothing of it is left behind.
TEST_F(LimitsFixture, ABodyThatCannotBeStoredIsRefusedAndLeavesNothing) {
    const testing::TempDir elsewhere;
    struct Case {
        const char* name;
        bool noFolder;
        rlim_t fileSizeLimit;
        std::string error;
    };
    const Case cases[] = {
        {"no folder can be made", true, RLIM_INFINITY,
         "Couldn't store the upload: Not a directory"},
        {"the disk takes no more", false, 1000, "Couldn't store the upload: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerLimits limits = withBodyFiles({});
        if (c.noFolder) {
            limits.bodyFolder = elsewhere.write("plain") + "/uploads";
        }
        serve(limits);
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = before;
        lowered.rlim_cur = std::min(c.fileSizeLimit, before.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        LoopbackClient client(port);
        client.send(keepHead(5000) + std::string(5000, 'x'));
        const auto refused = client.readResponse();
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signalBefore);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->starts_with("HTTP/1.1 500 "));
        EXPECT_EQ(nlohmann::json::parse(bodyOf(*refused)).value("error", ""), c.error);
        EXPECT_TRUE(keptNow().empty());
        server.reset();
        EXPECT_TRUE(bodyFiles().empty());
    }
}

// One token's bodies may hold its share of the room (here 1200 / 2 while it is alone), from
// however many addresses they come: its second body waits while another token's is let in past
// it. Both kinds of room are shared so.
TEST_F(LimitsFixture, OneTokenHoldsAtMostItsShareFromAnyNumberOfAddresses) {
    for (const bool inFile : {false, true}) {
        SCOPED_TRACE(inFile ? "bodies in files" : "bodies in memory");
        ServerLimits limits;
        limits.maxBufferedBodyBytes = 1200;
        limits.maxFileBodyBytes = 1200;
        limits = onTestClock(withBodyFiles(limits));
        if (!inFile) {
            limits.bodyFileFromBytes = 100000;
        }
        {
            std::lock_guard hold(lock);
            _seen.clear();
            _bodyHeadsParsed = 0;
        }
        serve(limits);
        std::vector<std::unique_ptr<LoopbackClient>> greedy;
        for (int i = 0; i < 3; ++i) {
            const std::string from = "127.0.0." + std::to_string(2 + i);
            greedy.push_back(std::make_unique<LoopbackClient>(port, false, from.c_str()));
            greedy.back()->send(keepHead(400, "greedy") + "g");
            ASSERT_TRUE(waitBodyHeads(static_cast<std::size_t>(i) + 1));
        }
        LoopbackClient other(port, false, "127.0.0.9");
        other.send(keepHead(400, "other") + std::string(400, 'o'));
        const auto answer = other.readResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(bodyOf(*answer), "/keep");
        EXPECT_EQ(seenNow(), (std::vector<std::string>{"/keep"}));
        letGoOfKept();
        for (const auto& client : greedy) {
            client->send(std::string(399, 'g'));
        }
        for (const auto& client : greedy) {
            ASSERT_TRUE(client->readResponse());
            letGoOfKept();
        }
        EXPECT_EQ(seenNow().size(), 4u);
        server.reset();
    }
}

} // namespace
} // namespace ambertide
