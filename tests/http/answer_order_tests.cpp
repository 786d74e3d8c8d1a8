// Answers on one connection leave in the order of its requests, whichever thread makes them; a
// request after Connection: close is never handled; a client that asks may wait for a go-ahead
// before its body.
#include "http/http_server.hpp"
#include "loopback_client.hpp"
#include "test_support.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ambertide {
namespace {

using testing::LoopbackClient;

// "STATUS BODY" of one answer, "STATUS" when it has no body.
std::string summary(const std::string& response) {
    const std::string status = response.substr(9, 3);
    const std::string body = response.substr(response.find("\r\n\r\n") + 4);
    return body.empty() ? status : status + " " + body;
}

// What the handlers saw and kept, shared with the server's callbacks so that it outlives every
// thread that touches it.
struct Seen {
    std::mutex lock;
    std::vector<std::string> paths;
    std::vector<std::shared_ptr<HTTPReply>> held;

    std::size_t calls() {
        std::lock_guard hold(lock);
        return paths.size();
    }
    // Answers the held replies from this thread, the latest first.
    void answerHeldLatestFirst() {
        std::vector<std::shared_ptr<HTTPReply>> replies;
        {
            std::lock_guard hold(lock);
            replies.swap(held);
        }
        for (auto reply = replies.rbegin(); reply != replies.rend(); ++reply) {
            (*reply)->respond(HTTPResponse{200, {}, "late"});
        }
    }
};

// "/later..." keeps its reply for the test to answer from its own thread, "/drop" lets go of it
// unanswered; anything else is answered at once with its path and body. Uploads to "/upload" of
// more than 16 bytes are refused at the head.
std::unique_ptr<NWHTTPServer> serveSeen(const std::shared_ptr<Seen>& seen) {
    auto server = std::make_unique<NWHTTPServer>(
        0,
        [seen](HTTPRequest request, std::shared_ptr<HTTPReply> reply) {
            const std::string path = request.path();
            {
                std::lock_guard hold(seen->lock);
                seen->paths.push_back(path);
                if (path.starts_with("/later")) {
                    seen->held.push_back(std::move(reply));
                    return;
                }
            }
            if (path != "/drop") {
                reply->respond(
                    HTTPResponse{200, {}, request.body.empty() ? path : path + " " + request.body});
            }
        },
        std::nullopt, std::nullopt, std::map<std::string, std::string>{},
        [](const HTTPRequest& head, std::int64_t length) -> std::optional<HTTPResponse> {
            if (head.path() == "/upload" && length > 16) {
                return errorAnswer(413, "Photo is too large");
            }
            return std::nullopt;
        });
    server->start();
    return server;
}

std::string get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: test\r\n" + extra + "\r\n";
}

std::string post(const std::string& path, const std::string& body, const std::string& extra = "") {
    return "POST " + path +
           " HTTP/1.1\r\nHost: test\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extra + "\r\n" + body;
}

const std::string EXPECT_CONTINUE = "Expect: 100-continue\r\n";
const std::string CLOSE = "Connection: close\r\n";

// One exchange: the bytes sent (the first step's split in two at every offset), how many requests
// the handler has seen once they are in, then the held replies are answered and these answers
// read, in this order.
struct Step {
    std::string send;
    std::size_t calls;
    std::vector<std::string> answers;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> handled; // every path the handler saw, in order
    bool closed;                      // the server closes the connection at the end
};

TEST(AnswerOrderTest, TableOfPipelinesWholeAndSplitAtEveryOffset) {
    const std::string upload = post("/up", "hello", EXPECT_CONTINUE);
    const std::string uploadHead = upload.substr(0, upload.size() - 5);
    const std::string refused = post("/upload", std::string(17, 'x'), EXPECT_CONTINUE);
    const std::string refusedHead = refused.substr(0, refused.size() - 17);
    const std::vector<Case> cases = {
        {"an upload answered later goes before the request behind it",
         {{post("/later", "photo") + get("/now"), 2, {"200 late", "200 /now"}}},
         {"/later", "/now"},
         false},
        {"answers made latest first still leave in request order",
         {{get("/later1") + get("/later2") + get("/now") + get("/later3"),
           4,
           {"200 late", "200 late", "200 /now", "200 late"}}},
         {"/later1", "/later2", "/now", "/later3"},
         false},
        {"nothing after Connection: close is handled",
         {{get("/now", CLOSE) + get("/after") + post("/after", "x"), 1, {"200 /now"}}},
         {"/now"},
         true},
        {"nothing after a late answer to Connection: close is handled",
         {{get("/later", CLOSE) + get("/after"), 1, {"200 late"}}},
         {"/later"},
         true},
        {"a reply let go unanswered ends the connection after the answers before it",
         {{get("/later") + get("/drop") + get("/now"), 3, {"200 late"}}},
         {"/later", "/drop", "/now"},
         true},
        {"a client that waits for a go-ahead gets one, then its answer",
         {{uploadHead, 0, {"100"}}, {"hello", 1, {"200 /up hello"}}},
         {"/up"},
         false},
        {"the go-ahead follows the answers of the requests before it",
         {{get("/later") + uploadHead, 1, {"200 late", "100"}}, {"hello", 2, {"200 /up hello"}}},
         {"/later", "/up"},
         false},
        {"a head refused gets its answer and no go-ahead",
         {{refusedHead, 0, {R"(413 {"error":"Photo is too large"})"}}},
         {},
         true},
    };
    const auto seen = std::make_shared<Seen>();
    const auto server = serveSeen(seen);
    const std::uint16_t port = server->port();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& first = c.steps.front().send;
        for (std::size_t at = 0; at <= first.size() && !::testing::Test::HasFailure(); ++at) {
            SCOPED_TRACE("first step split at " + std::to_string(at));
            {
                std::lock_guard hold(seen->lock);
                seen->paths.clear();
            }
            LoopbackClient client(port);
            for (const Step& step : c.steps) {
                if (&step == &c.steps.front()) {
                    client.send(first.substr(0, at));
                    client.send(first.substr(at));
                } else {
                    client.send(step.send);
                }
                ASSERT_TRUE(testing::waitFor([&] { return seen->calls() == step.calls; }));
                seen->answerHeldLatestFirst();
                for (const std::string& expected : step.answers) {
                    const auto response = client.readResponse();
                    ASSERT_TRUE(response) << "waiting for " << expected;
                    EXPECT_EQ(summary(*response), expected);
                }
            }
            if (c.closed) {
                EXPECT_TRUE(client.closedByServer());
            }
            std::lock_guard hold(seen->lock);
            EXPECT_EQ(seen->paths, c.handled);
        }
    }
}

} // namespace
} // namespace ambertide
