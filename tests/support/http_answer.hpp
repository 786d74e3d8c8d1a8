// An HTTP answer read from a loopback connection, and the bytes of a request to send, for tests
// that speak to a server as a client would.
#pragma once

#include "core/text.hpp"
#include "loopback_client.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ambertide::testing {

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers; // lower-cased names
    std::vector<std::string> headerNames;       // as sent, in order
    std::string body;

    std::string header(const std::string& lowerName) const {
        const auto found = headers.find(lowerName);
        return found == headers.end() ? "" : found->second;
    }
    nlohmann::json json() const { return nlohmann::json::parse(body); }
    std::string error() const {
        const auto parsed = nlohmann::json::parse(body, nullptr, false);
        return parsed.is_object() ? parsed.value("error", "") : "";
    }
};

inline Answer parseAnswer(const std::string& raw) {
    Answer answer;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    answer.status = std::stoi(raw.substr(9, 3));
    std::size_t line = raw.find("\r\n") + 2;
    while (line < headEnd) {
        const std::size_t end = raw.find("\r\n", line);
        const std::string header = raw.substr(line, end - line);
        const std::size_t colon = header.find(':');
        std::string name = header.substr(0, colon);
        answer.headerNames.push_back(name);
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        answer.headers[name] = header.substr(colon + 2);
        line = end + 2;
    }
    answer.body = raw.substr(headEnd + 4);
    return answer;
}

// The next answer on a connection; a failure when the server closed it first.
inline Answer readAnswer(LoopbackClient& client) {
    const auto raw = client.readResponse();
    if (!raw) {
        ADD_FAILURE() << "the connection closed without an answer";
        return {};
    }
    return parseAnswer(*raw);
}

// One request's bytes, for this computer's own name; a body gets its Content-Length, and is
// JSON unless the extra headers give another Content-Type.
inline std::string requestBytes(const std::string& method, const std::string& target,
                                const std::string& token = "", const std::string& body = "",
                                const std::string& extraHeaders = "") {
    std::string bytes = method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n";
    if (!token.empty()) {
        bytes += "Authorization: Bearer " + token + "\r\n";
    }
    if (!body.empty() || method == "POST") {
        bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    if (!body.empty() && asciiLower(extraHeaders).find("content-type:") == std::string::npos) {
        bytes += "Content-Type: application/json\r\n";
    }
    return bytes + extraHeaders + "\r\n" + body;
}

} // namespace ambertide::testing
