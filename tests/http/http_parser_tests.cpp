/*
 * Checks that the request parser gives the same requests and refusals however its input is cut.
 * Most tests pass a byte string and its expected outcomes through a helper that replays it whole,
 * byte by byte and split in two, with a new parser for each replay. The remaining ones drive a
 * parser directly to look at what stays buffered, or at how the head check is called. Expected
 * values are built by two small helpers, so a table row reads as input and result.
 */
#include "http/http_parser.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ambertide {
namespace {

// One parser outcome in comparable form. Both members take part in ==, so the side that does not
// apply must stay at its defaults: a refusal with a half-filled request would not match the
// expected value.
struct Seen {
    bool refused = false;
    HTTPRequest request;
    HTTPResponse response;
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of Seen. The body length is printed too, as in body[5]={hello}, which shows bytes
// that do not print.
void PrintTo(const Seen& seen, std::ostream* out) {
    if (seen.refused) {
        *out << "refused " << seen.response.status << " " << seen.response.body;
        return;
    }
    *out << "request " << seen.request.method << " " << seen.request.target << " body["
         << seen.request.body.size() << "]={" << seen.request.body << "} headers:";
    for (const auto& [name, value] : seen.request.headers) {
        *out << " " << name << "=" << value;
    }
}

// Header names must be given in lower case, as the parser stores them; the comparison is exact.
Seen request(std::string method, std::string target, std::map<std::string, std::string> headers,
             std::string body = "") {
    Seen seen;
    seen.request.method = std::move(method);
    seen.request.target = std::move(target);
    seen.request.headers = std::move(headers);
    seen.request.body = std::move(body);
    return seen;
}

// Built with the same JSON helper as real answers, so the Content-Type header is compared along
// with status and message.
Seen refused(int status, const std::string& message) {
    Seen seen;
    seen.refused = true;
    seen.response = HTTPResponse::json(status, {{"error", message}});
    return seen;
}

// Feeds the chunks in order, taking every outcome after each one, and stops at the first refusal
// (the server reads no further from a refused connection).
std::vector<Seen> feed(const std::vector<std::string_view>& chunks, const HeadRefusal& check = {}) {
    // A new parser for each call, so nothing buffered by an earlier cut leaks into the next.
    Parser parser(check);
    std::vector<Seen> seen;
    for (const auto chunk : chunks) {
        parser.append(chunk);
        // One chunk may hold several pipelined requests, so outcomes are taken until the parser
        // reports incomplete. Without the loop, later requests of the last chunk would be lost.
        while (true) {
            auto outcome = parser.next();
            if (outcome.kind == Parser::Outcome::Kind::incomplete) {
                break;
            }
            Seen one;
            one.refused = outcome.kind == Parser::Outcome::Kind::refused;
            one.request = std::move(outcome.request);
            one.response = std::move(outcome.response);
            seen.push_back(std::move(one));
            if (seen.back().refused) {
                return seen;
            }
        }
    }
    return seen;
}

// The pieces are views into the input, so its text must outlive the returned list.
std::vector<std::string_view> bytewise(std::string_view input) {
    std::vector<std::string_view> chunks;
    for (std::size_t i = 0; i < input.size(); ++i) {
        chunks.push_back(input.substr(i, 1));
    }
    return chunks;
}

// Calls `run` with the input whole, byte by byte, and split in two at every `splitStep` offset.
void forEverySplit(std::string_view input, std::size_t splitStep,
                   const std::function<void(const std::vector<std::string_view>& chunks,
                                            const std::string& how)>& run) {
    run({input}, "whole");
    run(bytewise(input), "byte by byte");
    // Offsets 0 and size are included, giving an empty first or last chunk. A fatal assertion in
    // `run` only leaves that callback, so the loop has to check for it; otherwise one bad input
    // would report a failure at every further offset.
    for (std::size_t at = 0; at <= input.size() && !::testing::Test::HasFatalFailure();
         at += splitStep) {
        run({input.substr(0, at), input.substr(at)}, "split at " + std::to_string(at));
    }
}

// The same outcomes whatever way the bytes are cut in transit.
void expectEverySplit(std::string_view input, const std::vector<Seen>& expected,
                      const HeadRefusal& check = {}, std::size_t splitStep = 1) {
    forEverySplit(input, splitStep, [&](const auto& chunks, const std::string& how) {
        ASSERT_EQ(feed(chunks, check), expected) << how;
    });
}

// One table row. The input is a std::string because some rows contain NUL bytes. An empty expected
// list means the parser is still waiting when the input ends.
struct Case {
    const char* name;
    std::string input;
    std::vector<Seen> expected;
};

// The message texts are spelled out here instead of taken from the parser, so a changed wording
// fails the tests.
const std::string DECIMAL =
    "Invalid Content-Length. Send the body length as a non-negative decimal.";
const std::string CONFLICT = "Invalid Content-Length. Conflicting Content-Length values.";
const Seen MALFORMED = refused(400, "Malformed request");
const std::string CHUNKED = "Chunked upload is not supported. Send the body with a Content-Length.";

TEST(ParserTest, TableOfRequestsWholeByteByByteAndSplitAtEveryOffset) {
    // Rows with a NUL pass their length by hand (26 and 19 bytes), since the literal would
    // otherwise be cut at it; update the number when editing them. Repeated headers keep the last
    // value, but Content-Length is stricter: 2 and 2 pass, 2 and 3 are refused, and an unreadable
    // value is reported before a conflict. The built-in limit is 268435456 bytes (256 * 1024 *
    // 1024): that length waits for its body, one more is refused at once.
    const std::vector<Case> cases = {
        {"plain get",
         "GET /a?x=1 HTTP/1.1\r\nHost: h\r\n\r\n",
         {request("GET", "/a?x=1", {{"host", "h"}})}},
        {"lower-case method, no version", "get /x\r\n\r\n", {request("GET", "/x", {})}},
        {"two spaces between method and target",
         "GET  /x HTTP/1.1\r\n\r\n",
         {request("GET", "/x", {})}},
        {"one token", "GET\r\n\r\n", {refused(400, "Malformed request")}},
        {"head not UTF-8", "GET /\xff HTTP/1.1\r\n\r\n", {refused(400, "Malformed request")}},
        {"header names lower-cased, values trimmed, last wins",
         "GET / HTTP/1.1\r\nX-A:  one \r\nx-a: two\r\nHost:\th\t\r\n"
         "X-B:\xc2\xa0v\xe3\x80\x80\r\n\r\n",
         {request("GET", "/", {{"x-a", "two"}, {"host", "h"}, {"x-b", "v"}})}},
        {"bare LF inside a field", "GET / HTTP/1.1\r\nA: 1\nB: 2\r\n\r\n", {MALFORMED}},
        {"bare CR inside a field", "GET / HTTP/1.1\r\nA: 1\rB: 2\r\n\r\n", {MALFORMED}},
        {"CR ending a field without LF", "GET / HTTP/1.1\r\nA: 1\r\r\n\r\n", {MALFORMED}},
        {"NUL inside a field", std::string("GET / HTTP/1.1\r\nA: a\0b\r\n\r\n", 26), {MALFORMED}},
        {"NUL in the request line", std::string("GET /\0 HTTP/1.1\r\n\r\n", 19), {MALFORMED}},
        {"space before the colon",
         "POST / HTTP/1.1\r\nContent-Length : 5\r\n\r\nhello",
         {MALFORMED}},
        {"tab before the colon", "GET / HTTP/1.1\r\nHost\t: h\r\n\r\n", {MALFORMED}},
        {"no-break space before the colon",
         "GET / HTTP/1.1\r\nHost\xc2\xa0: h\r\n\r\n",
         {MALFORMED}},
        {"line without a colon", "GET / HTTP/1.1\r\nHost: h\r\nnoise\r\n\r\n", {MALFORMED}},
        {"folded line with a space",
         "POST / HTTP/1.1\r\nX-A: 1\r\n Content-Length: 5\r\n\r\nhello",
         {MALFORMED}},
        {"folded line with a tab", "GET / HTTP/1.1\r\nX-A: 1\r\n\tmore\r\n\r\n", {MALFORMED}},
        {"first header line folded", "GET / HTTP/1.1\r\n Host: h\r\n\r\n", {MALFORMED}},
        {"no-break space before the name",
         "GET / HTTP/1.1\r\n\xc2\xa0Host: h\r\n\r\n",
         {MALFORMED}},
        {"space after the colon only",
         "GET / HTTP/1.1\r\nHost: h\r\n\r\n",
         {request("GET", "/", {{"host", "h"}})}},
        {"body of Content-Length bytes",
         "POST /u HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
         {request("POST", "/u", {{"content-length", "5"}}, "hello")}},
        {"leading zeros, remainder waits",
         "POST /u HTTP/1.1\r\nContent-Length: 005\r\n\r\nhelloG",
         {request("POST", "/u", {{"content-length", "005"}}, "hello")}},
        {"same Content-Length twice",
         "POST / HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nok",
         {request("POST", "/", {{"content-length", "2"}}, "ok")}},
        {"conflicting Content-Length",
         "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nokk",
         {refused(400, CONFLICT)}},
        {"invalid Content-Length wins over conflict",
         "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: x\r\n\r\n",
         {refused(400, DECIMAL)}},
        {"sign", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", {refused(400, DECIMAL)}},
        {"minus", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", {refused(400, DECIMAL)}},
        {"inner space", "POST / HTTP/1.1\r\nContent-Length: 1 2\r\n\r\n", {refused(400, DECIMAL)}},
        {"empty value", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", {refused(400, DECIMAL)}},
        {"past 64 bits",
         "POST / HTTP/1.1\r\nContent-Length: 9223372036854775808\r\n\r\n",
         {refused(400, DECIMAL)}},
        {"chunked even with a length",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\nx",
         {refused(411, CHUNKED)}},
        {"identity in any case",
         "POST / HTTP/1.1\r\nTransfer-Encoding: IdEnTiTy\r\n\r\n",
         {request("POST", "/", {{"transfer-encoding", "IdEnTiTy"}})}},
        {"built-in limit refuses past 256 MiB",
         "POST / HTTP/1.1\r\nContent-Length: 268435457\r\n\r\n",
         {refused(413, "Request is too large")}},
        {"built-in limit waits at 256 MiB",
         "POST / HTTP/1.1\r\nContent-Length: 268435456\r\n\r\n",
         {}},
        {"pipelined requests in order",
         "GET /1 HTTP/1.1\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /3 "
         "HTTP/1.1\r\n\r\n",
         {request("GET", "/1", {}), request("POST", "/2", {{"content-length", "3"}}, "abc"),
          request("GET", "/3", {})}},
        {"refusal after a good request ends the stream",
         "GET /1 HTTP/1.1\r\n\r\nBAD\r\n\r\nGET /3 HTTP/1.1\r\n\r\n",
         {request("GET", "/1", {}), refused(400, "Malformed request")}},
    };
    // The trace adds the row's name to a failure, which otherwise shows just the kind of cut.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectEverySplit(c.input, c.expected);
    }
}

// The length counts the head without its closing blank line. It must be at least 23, the size of
// the fixed start, or the unsigned subtraction wraps.
std::string headOfLength(std::size_t length) {
    std::string head = "GET / HTTP/1.1\r\nX-Pad: ";
    head.append(length - head.size(), 'p');
    return head;
}

TEST(ParserTest, HeadLimitAcceptsExactlyTheLimitAndRefusesOneMore) {
    const std::string atLimit = headOfLength(Parser::MAX_HEAD_BYTES) + "\r\n\r\n";
    // 23 is the size of the fixed start in headOfLength: 16 bytes of request line with its CR LF,
    // and 7 of "X-Pad: ". Change both together.
    const std::string padding(Parser::MAX_HEAD_BYTES - 23, 'p');
    const std::vector<Seen> accepted = {request("GET", "/", {{"x-pad", padding}})};
    // Each cut feeds the whole long head again, so offsets go in steps of 997; the byte-by-byte
    // run still stops at every position. That run also holds up to three bytes beyond the limit
    // while the blank line is incomplete, and the parser must wait then instead of refusing.
    expectEverySplit(atLimit, accepted, {}, 997);

    const std::string overLimit = headOfLength(Parser::MAX_HEAD_BYTES + 1) + "\r\n\r\n";
    const std::vector<Seen> tooLarge = {refused(431, "Request header is too large")};
    expectEverySplit(overLimit, tooLarge, {}, 997);
}

// Without a blank line there is no telling where the head ends, so the refusal drops the whole
// buffer. Exactly the limit still waits; the one further 'a' cannot begin a blank line and tips it
// over.
TEST(ParserTest, BufferWithoutBlankLineWaitsUpToTheLimitThenIsRefusedAndEmptied) {
    Parser parser;
    parser.append(std::string(Parser::MAX_HEAD_BYTES, 'a'));
    EXPECT_EQ(parser.next().kind, Parser::Outcome::Kind::incomplete);
    parser.append("a");
    const auto outcome = parser.next();
    EXPECT_EQ(outcome.kind, Parser::Outcome::Kind::refused);
    EXPECT_EQ(outcome.response,
              HTTPResponse::json(431, {{"error", "Request header is too large"}}));
    EXPECT_TRUE(parser.buffered().empty());
}

// Here the blank line marks the end of the bad head, so the refusal removes just that much and
// "next" remains. The feed helper stops at a refusal and would not show this.
TEST(ParserTest, RefusedHeadIsDroppedButWhatFollowsStays) {
    Parser parser;
    parser.append("GET\r\n\r\nnext");
    EXPECT_EQ(parser.next().kind, Parser::Outcome::Kind::refused);
    EXPECT_EQ(parser.buffered(), "next");
}

TEST(ParserTest, HeadRefusalSeesDeclaredLengthBeforeAnyBodyByte) {
    std::vector<std::tuple<std::string, std::string, std::int64_t>> asked;
    // EXPECT is used inside because ASSERT returns without a value and does not compile in a
    // lambda that returns one.
    const HeadRefusal check = [&](const HTTPRequest& head,
                                  std::int64_t length) -> std::optional<HTTPResponse> {
        EXPECT_TRUE(head.body.empty());
        asked.emplace_back(head.method, head.path(), length);
        if (length > 10) {
            return HTTPResponse::json(413, {{"error", "Photo is too large"}});
        }
        return std::nullopt;
    };
    Parser parser(check);
    // Only the head is appended. The declared 11 is over the check's limit of 10, so the refusal
    // must come without waiting for a body. The lower-case method must reach the check as POST,
    // and path() leaves out the query.
    parser.append("post /up?q=1 HTTP/1.1\r\nContent-Length: 11\r\n\r\n");
    const auto outcome = parser.next();
    ASSERT_EQ(outcome.kind, Parser::Outcome::Kind::refused);
    EXPECT_EQ(outcome.response.status, 413);
    // Asserted before asked[0] is read, which would be out of range if the check had not been
    // called.
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0], std::make_tuple("POST", "/up", std::int64_t{11}));

    // Without a length the check sees 0; a check that accepts replaces the built-in limit.
    asked.clear();
    EXPECT_EQ(feed({"GET /a HTTP/1.1\r\n\r\n"}, check),
              std::vector<Seen>{request("GET", "/a", {})});
    EXPECT_EQ(std::get<2>(asked.at(0)), 0);
    const std::vector<Seen> waiting = {};
    // The length is one past the built-in limit, yet the check accepts it, so the parser waits for
    // the body and no outcome is seen.
    EXPECT_EQ(feed({"POST / HTTP/1.1\r\nContent-Length: 268435457\r\n\r\n"},
                   [](const HTTPRequest&, std::int64_t) { return std::optional<HTTPResponse>(); }),
              waiting);
}

// A body arriving in many pieces costs no second reading of its head.
TEST(ParserTest, EachHeadIsCheckedOnceHoweverItsBodyIsCut) {
    // The size must match the Content-Length: 40 written in the input and in the expected header.
    const std::string body(40, 'a');
    const std::string input =
        "POST /a HTTP/1.1\r\nContent-Length: 40\r\n\r\n" + body +
        "GET /b HTTP/1.1\r\n\r\nPUT /c HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz";
    const std::vector<Seen> expected = {request("POST", "/a", {{"content-length", "40"}}, body),
                                        request("GET", "/b", {}),
                                        request("PUT", "/c", {{"content-length", "3"}}, "xyz")};
    std::vector<std::string> checked;
    const HeadRefusal check = [&](const HTTPRequest& head, std::int64_t) {
        checked.push_back(head.target);
        return std::optional<HTTPResponse>();
    };
    forEverySplit(input, 1, [&](const auto& chunks, const std::string& how) {
        // The record is shared by all cuts, so it is emptied before each one. Afterwards it must
        // hold the three targets once each and in order; a head checked again on every body piece
        // would show up as a repeated "/a".
        checked.clear();
        ASSERT_EQ(feed(chunks, check), expected) << how;
        ASSERT_EQ(checked, (std::vector<std::string>{"/a", "/b", "/c"})) << how;
    });
}

TEST(ParserTest, BodyInManySmallPiecesIsDispatchedOnlyWithItsLastByte) {
    Parser parser;
    parser.append("PUT /b HTTP/1.1\r\nContent-Length: 1000\r\n\r\n");
    const std::string body(1000, 'z');
    // Sends 999 of the 1000 bytes: 142 pieces of 7, then 5 at i = 994, where min(7, 999 - 994)
    // holds back the last byte. Each piece must leave the request incomplete, and the final "z"
    // alone completes it.
    for (std::size_t i = 0; i + 1 < body.size(); i += 7) {
        parser.append(
            std::string_view(body).substr(i, std::min<std::size_t>(7, body.size() - 1 - i)));
        ASSERT_EQ(parser.next().kind, Parser::Outcome::Kind::incomplete);
    }
    parser.append("z");
    const auto outcome = parser.next();
    ASSERT_EQ(outcome.kind, Parser::Outcome::Kind::request);
    EXPECT_EQ(outcome.request.body, body);
    // The finished request takes its head and body out of the buffer, so the next request would
    // start clean.
    EXPECT_TRUE(parser.buffered().empty());
}

} // namespace
} // namespace ambertide
