// The values of one HTTP exchange (request, response) and the wire form of a response.
// Plain values and pure functions: safe to use from any thread.
#pragma once

#include "http/body_file.hpp"
#include "http/received_body.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ambertide {

// Bytes travel as std::string throughout this library.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
    std::string method;                         // upper-cased
    std::string target;                         // exactly as sent, path plus optional query
    std::map<std::string, std::string> headers; // lower-cased name -> value, last one wins
    std::string body;
    std::string remoteAddressDescription;
    // When set, the body is this file's bytes instead of `body` (which stays empty): a large
    // upload that its route takes from a file.
    std::shared_ptr<const ReceivedBody> bodyFile = nullptr;

    // The target up to the first "?"; no percent-decoding.
    std::string path() const;
    std::optional<std::string> header(std::string_view name) const;
    // Connection: close, in any letter case: the connection ends after this request's answer.
    bool asksToClose() const;
    // Expect: 100-continue, in any letter case: the client waits for a go-ahead before its body.
    bool expectsContinue() const;

    bool operator==(const HTTPRequest&) const = default;
};

struct HTTPResponse {
    int status = 200;
    HeaderList headers; // written in this order; never Content-Length or Connection
    std::string body;
    // When set, the body is this file's bytes instead of `body` (which stays empty).
    std::shared_ptr<const BodyFile> file = nullptr;

    std::uint64_t bodySize() const { return file ? file->size() : body.size(); }

    // Content-Type application/json, then `extraHeaders`; the body is the compact JSON text.
    static HTTPResponse json(int status, const nlohmann::json& object,
                             HeaderList extraHeaders = {});

    bool operator==(const HTTPResponse&) const = default;
};

// Every refusal and error answer: JSON {"error": message}, then `extraHeaders`.
HTTPResponse errorAnswer(int status, const std::string& message, HeaderList extraHeaders = {});

// A declared body larger than the server or the route takes.
inline constexpr const char* REQUEST_TOO_LARGE_MESSAGE = "Request is too large";
// A body that waited too long for room among the bodies other clients are sending.
inline constexpr const char* SERVER_BUSY_MESSAGE =
    "The show computer is busy receiving other uploads. Try again in a moment.";

// Reason phrase; "Status N" for codes outside the table.
std::string statusText(int status);

// Status line, headers in order, a text/plain Content-Type when none is given, Content-Length and
// Connection, blank line, body (a file body read in).
std::string serialize(const HTTPResponse& response, bool keepAlive);
// The part of `serialize` before the body.
std::string serializeHead(const HTTPResponse& response, bool keepAlive);

// The value of a Content-Length text made only of ASCII digits that fits a signed 64-bit integer.
std::optional<std::int64_t> decimalContentLength(std::string_view text);

} // namespace ambertide
