/*
 * Drives a running server over loopback sockets to pin down which check answers a request first:
 * the declared body size, then the token, then the route and its body. Several tests ask for the
 * path /nowhere, which gives 404 once the token holds and 401 otherwise, so it shows the token
 * check alone. Two tests call the server's head and header functions directly, to probe limits and
 * parsing at the exact byte. Tests about connection handling keep their own client, because the
 * call helper opens a fresh connection for one answer.
 */
#include "lan_test_support.hpp"

namespace ambertide {
namespace {

using testing::Answer;
using testing::LanServerTest;
using testing::LoopbackClient;

// The token check comes before route lookup, so an unknown path without a token gives 401 and
// reveals nothing about which routes exist. The sign-in path is the exception: a wrong method
// there gives 405 with or without a token.
TEST_F(LanServerTest, RoutesByMethodPathAndToken) {
    const std::string token = login();
    struct Case {
        std::string method;
        std::string target;
        bool withToken;
        int status;
        std::string error;
    };
    // Paths match exactly apart from the query: /api/v1/auth?pin=2468 is still the sign-in path
    // and gives 405, while /api/v1/auth/ is unknown and gives 404. The clip id x is judged only
    // after the token, so the same target gives 401 without one and 400 with one.
    const Case cases[] = {
        {"GET", "/api/v1/auth", false, 405, "Method not allowed"},
        {"DELETE", "/api/v1/auth", true, 405, "Method not allowed"},
        {"GET", "/api/v1/auth?pin=2468", false, 405, "Method not allowed"},
        {"GET", "/nowhere", false, 401, "wrong-token"},
        {"GET", "/nowhere", true, 404, "Not found"},
        {"POST", "/api/v1/events", false, 401, "wrong-token"},
        {"POST", "/api/v1/events", true, 404, "Not found"},
        {"GET", "/api/v1/events", false, 401, "wrong-token"},
        {"POST", "/api/v1/deliveries", false, 401, "wrong-token"},
        {"GET", "/api/v1/deliveries", true, 404, "Not found"},
        {"GET", "/api/v1/auth/", true, 404, "Not found"},
        {"GET", "/api/v1/assets/cards/missing.png", false, 401, "wrong-token"},
        {"GET", "/api/v1/assets/cards/missing.png", true, 404, "Not found"},
        {"POST", "/api/v1/assets/cards/missing.png", true, 404, "Not found"},
        {"GET", "/api/v1/assets/thumbnails/", true, 404, "Not found"},
        {"GET", "/api/v1/assets/resolume-clips/x", false, 401, "wrong-token"},
        {"GET", "/api/v1/assets/resolume-clips/x", true, 400, "Bad clip id"},
        {"GET", "/api/v1/assets/cards", true, 404, "Not found"},
    };
    for (const Case& c : cases) {
        const Answer answer = call(c.method, c.target, c.withToken ? token : "");
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(answer.error(), c.error) << c.method << " " << c.target;
        EXPECT_EQ(answer.header("content-type"), "application/json");
    }
}

TEST_F(LanServerTest, AcceptsOnlyIssuedBearerTokens) {
    const std::string token = login();
    struct Case {
        std::string authorization;
        int status;
    };
    // A 404 here means the token was accepted. The scheme word matches in any case and spaces
    // around the token are dropped, but the token itself must match whole: one character more, or
    // only its first 35, gives 401.
    const Case cases[] = {
        {"Bearer " + token, 404},
        {"bearer " + token, 404},
        {"BEARER    " + token + "  ", 404},
        {"Bearer " + token + "x", 401},
        {"Bearer " + token.substr(0, 35), 401},
        {"Bearer 00000000-0000-4000-8000-000000000000", 401},
        {"Basic " + token, 401},
        {"Bearer", 401},
        {"Bearer ", 401},
        {token, 401},
    };
    for (const Case& c : cases) {
        // The token argument stays empty so that the header under test is the one passed as an
        // extra header.
        const Answer answer =
            call("GET", "/nowhere", "", "", "Authorization: " + c.authorization + "\r\n");
        EXPECT_EQ(answer.status, c.status) << c.authorization;
    }
    // Neither the query nor a cookie carries a token.
    EXPECT_EQ(call("GET", "/nowhere?token=" + token).status, 401);
    EXPECT_EQ(call("GET", "/nowhere", "", "", "Cookie: token=" + token + "\r\n").status, 401);
}

// Checks the parsing alone, without a server or an issued token. The scheme must be followed by a
// space; after it, spaces and tabs are trimmed at both ends but kept inside, so "Bearer a b"
// yields "a b" while a tab directly after the scheme yields nothing.
TEST(LanBearerToken, TakesTheRestAfterTheSchemeWord) {
    struct Case {
        std::optional<std::string> header;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"Bearer abc", "abc"}, {"bEaReR abc", "abc"}, {"Bearer  \t abc \t", "abc"},
        {"Bearer a b", "a b"}, {"Bearer", {}},        {"Bearer   ", {}},
        {"Bearer\tabc", {}},   {"Token abc", {}},     {{}, {}},
    };
    for (const Case& c : cases) {
        HTTPRequest request;
        // A case without a header leaves the map without the entry, which differs from an entry
        // with an empty value.
        if (c.header) {
            request.headers["authorization"] = *c.header;
        }
        EXPECT_EQ(LANServer::bearerToken(request), c.token) << c.header.value_or("(none)");
    }
}

// The limit depends on method and exact path: 28311552 bytes for POST to /api/v1/deliveries, 4096
// for the two sign-in paths and for /, and 262144 for the other API paths here. PUT to the
// delivery path, or a trailing slash on it, falls back to 262144. Each limit is inclusive, so the
// refusal starts one byte above it.
TEST_F(LanServerTest, RefusesOversizedHeadsByRoute) {
    constexpr std::int64_t deliveryLimit = 26214400 + 2097152;
    struct Case {
        std::string method;
        std::string path;
        std::int64_t declared;
        bool refused;
    };
    const Case cases[] = {
        {"POST", "/api/v1/deliveries", deliveryLimit, false},
        {"POST", "/api/v1/deliveries", deliveryLimit + 1, true},
        {"PUT", "/api/v1/deliveries", 262144, false},
        {"PUT", "/api/v1/deliveries", 262145, true},
        {"POST", "/api/v1/auth", 4096, false},
        {"POST", "/api/v1/auth", 4097, true},
        {"POST", "/api/v1/operator/auth", 4097, true},
        {"GET", "/", 4097, true},
        {"POST", "/api/v1/operator/clear", 262144, false},
        {"POST", "/api/v1/deliveries/", 262145, true},
        {"GET", "/api/v1/events", 262145, true},
    };
    for (const Case& c : cases) {
        const auto refusal = server->refuseHead(c.method, c.path, c.declared);
        ASSERT_EQ(refusal.has_value(), c.refused) << c.method << " " << c.path << " " << c.declared;
        if (refusal) {
            EXPECT_EQ(refusal->status, 413);
            EXPECT_EQ(nlohmann::json::parse(refusal->body),
                      (nlohmann::json{{"error", "Request is too large"}}));
        }
    }
    // The delivery limit follows the configured photo limit at the moment the head arrives.
    state->updateConfig({{"maxUploadSizeBytes", 1048576}});
    // With photos limited to 1048576 bytes, the 2097152 bytes of allowance for the rest of the
    // form give 3145728, the largest length that passes.
    EXPECT_FALSE(server->refuseHead("POST", "/api/v1/deliveries", 3145728));
    EXPECT_TRUE(server->refuseHead("POST", "/api/v1/deliveries", 3145729));
}

TEST_F(LanServerTest, AnswersAnOversizedHeadBeforeAnyBodyByteAndCloses) {
    LoopbackClient client(port);
    // The declared length is one byte over the default limit of 28311552. The head carries no
    // token either, so the 413 also shows that size is judged before the token.
    client.send(
        "POST /api/v1/deliveries HTTP/1.1\r\nHost: localhost\r\nContent-Length: 28311553\r\n" +
        testing::formHeader() + "\r\n");
    const auto raw = client.readResponse();
    ASSERT_TRUE(raw);
    const Answer answer = testing::parseAnswer(*raw);
    EXPECT_EQ(answer.status, 413);
    EXPECT_EQ(answer.error(), "Request is too large");
    EXPECT_TRUE(client.closedByServer());
}

// A body for a route behind the token is refused at its head, before it holds room in the server,
// unless the head carries a token that holds. The refused bodies are never sent.
TEST_F(LanServerTest, RefusesABodyWithoutATokenAtItsHeadAndCloses) {
    const std::string token = login();
    const std::string upload(1048576, 'x');
    const std::string pin = R"({"pin":"12"})";
    struct Case {
        // Holds the request line and headers without the closing blank line, which the loop adds
        // after the content type.
        std::string head;
        std::string body; // sent only when the head passes
        int status;
        std::string error;
        bool closes;
        std::string contentType = testing::formHeader();
    };
    // The first three cases are refused on the head, even for a path that does not exist. The next
    // two get past it, one with a valid token and one because signing in needs none, so their
    // errors come from reading the body.
    const Case cases[] = {
        {"POST /api/v1/deliveries HTTP/1.1\r\nContent-Length: 1048576\r\n", upload, 401,
         "wrong-token", true},
        {"POST /api/v1/deliveries HTTP/1.1\r\nAuthorization: Bearer nope\r\n"
         "Content-Length: 1048576\r\n",
         upload, 401, "wrong-token", true},
        {"PUT /no/such/path HTTP/1.1\r\nContent-Length: 10\r\n", "0123456789", 401, "wrong-token",
         true},
        {"POST /api/v1/deliveries HTTP/1.1\r\nAuthorization: Bearer " + token +
             "\r\nContent-Length: 1048576\r\n",
         upload, 400, "Malformed multipart body", false},
        {"POST /api/v1/auth HTTP/1.1\r\nContent-Length: " + std::to_string(pin.size()) + "\r\n",
         pin, 400, "Invalid PIN payload", false, "Content-Type: application/json\r\n"},
        // Without a body the route answers as always.
        {"GET /api/v1/events HTTP/1.1\r\n", "", 401, "wrong-token", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        LoopbackClient client(port);
        client.send(c.head + c.contentType + "\r\n");
        // For a refused head the body stays unsent, so an answer can only have come from the head.
        if (!c.closes) {
            client.send(c.body);
        }
        const auto raw = client.readResponse();
        ASSERT_TRUE(raw);
        const Answer answer = testing::parseAnswer(*raw);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.error(), c.error);
        if (c.closes) {
            EXPECT_TRUE(client.closedByServer());
        } else {
            // A second request on the same connection must get an answer; its status does not
            // matter, only that the connection stayed open.
            client.send("GET /api/v1/auth HTTP/1.1\r\n\r\n");
            ASSERT_TRUE(client.readResponse()) << "closed after a route's answer";
        }
    }
}

// The body is exactly 1048576 + 2097152 = 3145728 bytes. Its content holds no form boundary, so
// the multipart error proves that the head passed and the route read the body.
TEST_F(LanServerTest, LetsAHeadAtTheLimitThroughToItsBody) {
    state->updateConfig({{"maxUploadSizeBytes", 1048576}});
    const std::string token = login();
    const std::string body(3145728, 'x');
    const Answer answer = call("POST", "/api/v1/deliveries", token, body, testing::formHeader());
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.error(), "Malformed multipart body");
}

TEST_F(LanServerTest, StartingOnATakenPortFailsAndLeavesTheFirstServing) {
    auto second = LANServer::create(show, storage);
    try {
        second->start(port);
        ADD_FAILURE() << "a second server started on a taken port";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EADDRINUSE) << error.what();
    }
    // A failed start must leave the port at 0, and stopping that server must not disturb the first
    // one, which the last request checks. The fixture stops only its own server, so this one is
    // stopped here.
    EXPECT_EQ(second->port(), 0);
    second->stop();
    EXPECT_EQ(call("GET", "/api/v1/auth").status, 405);
}

} // namespace
} // namespace ambertide
