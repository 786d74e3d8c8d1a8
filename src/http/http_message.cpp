/*
 * Answers questions about a parsed request and turns a response into its HTTP/1.1 bytes. Header
 * lookups rely on the request's map having lower-cased keys, while response headers stay an
 * ordered list and are written as given. Both serializers share one head builder, which takes the
 * length from bodySize so that file and in-memory bodies are framed alike. The strict
 * Content-Length reader serves the parsing side.
 */
#include "http/http_message.hpp"

#include "core/json_text.hpp"
#include "http/text_rules.hpp"

#include <charconv>
#include <limits>

namespace ambertide {

namespace {

// The longest 64-bit value takes 20 characters, sign included, so 24 are enough and the conversion
// cannot run out of room.
template <typename Number> void appendDecimal(std::string& out, Number value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

} // namespace

std::string HTTPRequest::path() const {
    // Without a "?" find returns npos and substr yields the whole target; "/cues?id=4" gives
    // "/cues".
    return target.substr(0, target.find('?'));
}

std::optional<std::string> HTTPRequest::header(std::string_view name) const {
    // Only the asked name is lowered here, so a key stored with capitals would never be found.
    const auto found = headers.find(detail::asciiLower(name));
    if (found == headers.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool HTTPRequest::asksToClose() const {
    const auto connection = header("connection");
    return connection && detail::asciiLower(*connection) == "close";
}

bool HTTPRequest::expectsContinue() const {
    const auto expect = header("expect");
    return expect && detail::asciiLower(*expect) == "100-continue";
}

HTTPResponse HTTPResponse::json(int status, const nlohmann::json& object, HeaderList extraHeaders) {
    HTTPResponse response;
    response.status = status;
    // The extra place is for Content-Type, which goes in ahead of the caller's headers.
    response.headers.reserve(extraHeaders.size() + 1);
    response.headers.emplace_back("Content-Type", "application/json");
    for (auto& header : extraHeaders) {
        response.headers.push_back(std::move(header));
    }
    response.body = encodeJSON(object);
    return response;
}

HTTPResponse errorAnswer(int status, const std::string& message, HeaderList extraHeaders) {
    return HTTPResponse::json(status, {{"error", message}}, std::move(extraHeaders));
}

std::string statusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status " + std::to_string(status);
    }
}

std::string serialize(const HTTPResponse& response, bool keepAlive) {
    std::string message = serializeHead(response, keepAlive);
    // A file is read whole into memory here; callers that want to avoid that use serializeHead and
    // send the file separately.
    message += response.file ? response.file->read() : response.body;
    return message;
}

// Built in one allocation: the head is made for every answer.
std::string serializeHead(const HTTPResponse& response, bool keepAlive) {
    const std::string reason = statusText(response.status);
    // The fixed parts, a 20-digit length and the fallback Content-Type included.
    std::size_t size = 112 + reason.size();
    // The 4 covers ": " and the line break of each header. With a three-digit status the fixed
    // text needs at most 15 + 26 + 36 + 28 = 105 bytes besides the reason: status line, fallback
    // type, length and connection parts. That fits in 112.
    for (const auto& [name, value] : response.headers) {
        size += name.size() + value.size() + 4;
    }
    std::string head;
    head.reserve(size);
    head += "HTTP/1.1 ";
    appendDecimal(head, response.status);
    head += ' ';
    head += reason;
    head += "\r\n";
    bool hasContentType = false;
    for (const auto& [name, value] : response.headers) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
        // Names are compared in lower case, so a caller's "content-type" also suppresses the
        // fallback.
        hasContentType = hasContentType || detail::asciiLower(name) == "content-type";
    }
    if (!hasContentType) {
        head += "Content-Type: text/plain\r\n";
    }
    head += "Content-Length: ";
    appendDecimal(head, response.bodySize());
    // The leading line break ends the Content-Length line, and the double one at the end closes
    // the head.
    head += keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    return head;
}

std::optional<std::int64_t> decimalContentLength(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // from_chars alone would accept a minus sign and stop quietly at trailing text, so "-5" and
    // "5x" are turned away here first.
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With digits only, what remains to fail is the range: 9223372036854775807 passes and
    // 9223372036854775808 gives nullopt.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace ambertide
