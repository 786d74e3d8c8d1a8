/*
 * Pins the exact bytes and values produced by the HTTP message helpers: serialized responses,
 * status texts, JSON answers, parsed lengths and request lookups. Expected output is written out
 * in full, so a change in header order, spelling or wording shows up as a failure. The tests share
 * no state; the one that needs a file makes its own temporary directory and removes it at the end.
 */
#include "http/http_message.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ambertide {
namespace {

TEST(HTTPMessageTest, SerializeWritesHeadersInOrderWithLengthAndConnection) {
    // The oddly cased content-TYPE must be kept as written and still count as the content type, so
    // no default is added. The 204 answer below has no headers and gets text/plain.
    HTTPResponse response{201, {{"X-One", "1"}, {"content-TYPE", "image/png"}}, "abc"};
    EXPECT_EQ(serialize(response, true),
              "HTTP/1.1 201 Created\r\nX-One: 1\r\ncontent-TYPE: image/png\r\n"
              "Content-Length: 3\r\nConnection: keep-alive\r\n\r\nabc");
    EXPECT_EQ(serializeHead(response, true) + response.body, serialize(response, true));
    EXPECT_EQ(serialize(HTTPResponse{204, {}, ""}, false),
              "HTTP/1.1 204 No Content\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
}

TEST(HTTPMessageTest, FileBodyIsSerializedWithItsLengthAndOpenNamesThePathOnFailure) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto directory =
        std::filesystem::temp_directory_path() / ("http-message-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const auto path = (directory / "card.png").string();
    // The explicit 9 is needed because the text holds a NUL: without it the string would end after
    // 4 bytes. The temporary stream closes at the end of the statement, so the bytes are on file
    // before BodyFile opens it.
    std::ofstream(path, std::ios::binary) << std::string("\x89PNG\0tail", 9);
    HTTPResponse response{200, {{"Content-Type", "image/png"}}, ""};
    response.file = BodyFile::open(path);
    EXPECT_EQ(response.bodySize(), 9u);
    EXPECT_EQ(serialize(response, true), "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                         "Content-Length: 9\r\nConnection: keep-alive\r\n\r\n" +
                                             std::string("\x89PNG\0tail", 9));
    // POSIX lets a directory be opened for reading, so it is tried beside the missing file. Both
    // must throw a system_error whose text holds the path.
    for (const auto& bad : {(directory / "missing.png").string(), directory.string()}) {
        try {
            BodyFile::open(bad);
            ADD_FAILURE() << bad;
        } catch (const std::system_error& error) {
            EXPECT_NE(std::string(error.what()).find(bad), std::string::npos) << error.what();
        }
    }
    std::filesystem::remove_all(directory);
}

TEST(HTTPMessageTest, StatusTextTableAndFallback) {
    // The last two rows have no standard text here and expect the fallback, "Status " and the
    // number, even for a negative one.
    const std::vector<std::pair<int, std::string>> table = {
        {200, "OK"},
        {202, "Accepted"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {409, "Conflict"},
        {411, "Length Required"},
        {413, "Payload Too Large"},
        {415, "Unsupported Media Type"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {418, "Status 418"},
        {-1, "Status -1"}};
    for (const auto& [status, text] : table) {
        EXPECT_EQ(statusText(status), text) << status;
    }
    EXPECT_TRUE(
        serialize(HTTPResponse{418, {}, ""}, true).starts_with("HTTP/1.1 418 Status 418\r\n"));
}

TEST(HTTPMessageTest, JSONAnswerIsCompactWithContentTypeFirst) {
    const auto response =
        HTTPResponse::json(400, {{"error", "Bad \"pin\""}, {"n", 1}}, {{"Retry-After", "5"}});
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.headers,
              (HeaderList{{"Content-Type", "application/json"}, {"Retry-After", "5"}}));
    EXPECT_EQ(response.body, R"({"error":"Bad \"pin\"","n":1})");
    // Text that is not UTF-8 cannot be written as JSON.
    EXPECT_EQ(HTTPResponse::json(200, {{"bad", "\xff"}}).body, "null");
}

TEST(HTTPMessageTest, ErrorAnswerCarriesTheMessageAndItsExtraHeaders) {
    const auto answer = errorAnswer(429, "Try again in 5 s.", {{"Retry-After", "5"}});
    EXPECT_EQ(answer.status, 429);
    EXPECT_EQ(answer.headers,
              (HeaderList{{"Content-Type", "application/json"}, {"Retry-After", "5"}}));
    EXPECT_EQ(answer.body, R"({"error":"Try again in 5 s."})");
    EXPECT_EQ(errorAnswer(413, REQUEST_TOO_LARGE_MESSAGE).body,
              R"({"error":"Request is too large"})");
}

TEST(HTTPMessageTest, DecimalContentLength) {
    // Leading zeros do not mean octal. The largest accepted value is INT64_MAX; one more must give
    // nullopt instead of wrapping. The last bad entry is a full-width digit, which is several
    // bytes in UTF-8.
    EXPECT_EQ(decimalContentLength("0"), 0);
    EXPECT_EQ(decimalContentLength("007"), 7);
    EXPECT_EQ(decimalContentLength("9223372036854775807"), INT64_MAX);
    for (const char* bad :
         {"", "+1", "-1", "1 2", " 1", "1a", "0x1", "9223372036854775808", "１"}) {
        EXPECT_EQ(decimalContentLength(bad), std::nullopt) << bad;
    }
}

TEST(HTTPMessageTest, RequestPathAndHeaderLookup) {
    HTTPRequest request;
    // The path ends at the first '?', so the second one belongs to the query. Percent escapes stay
    // undecoded.
    request.target = "/api/v1/events?token=a?b";
    // Names are stored in lower case, and the lookup must find them whatever the case asked for.
    request.headers = {{"content-type", "text/plain"}};
    EXPECT_EQ(request.path(), "/api/v1/events");
    EXPECT_EQ(request.header("Content-Type"), "text/plain");
    EXPECT_EQ(request.header("accept"), std::nullopt);
    request.target = "/plain%20path";
    EXPECT_EQ(request.path(), "/plain%20path");
}

} // namespace
} // namespace ambertide
