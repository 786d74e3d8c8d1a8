// A LAN server on loopback over a fresh show, with an injected clock and replaceable callbacks,
// and a small client speaking to it over real sockets.
#pragma once

#include "lan/lan_server.hpp"
#include "loopback_client.hpp"
#include "test_support.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ambertide::testing {

inline constexpr char STAFF_PIN[] = "2468";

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

// One request's bytes; a body gets its Content-Length.
inline std::string requestBytes(const std::string& method, const std::string& target,
                                const std::string& token = "", const std::string& body = "",
                                const std::string& extraHeaders = "") {
    std::string bytes = method + " " + target + " HTTP/1.1\r\nHost: test\r\n";
    if (!token.empty()) {
        bytes += "Authorization: Bearer " + token + "\r\n";
    }
    if (!body.empty() || method == "POST") {
        bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return bytes + extraHeaders + "\r\n" + body;
}

// A multipart/form-data body of (name, content type or empty, body) parts.
struct FormPart {
    std::string name;
    std::string contentType;
    std::string body;
    std::string filename;
};

inline constexpr char FORM_BOUNDARY[] = "ambertide-form-boundary";

inline std::string formBody(const std::vector<FormPart>& parts) {
    std::string body;
    for (const FormPart& part : parts) {
        body += std::string("--") + FORM_BOUNDARY + "\r\nContent-Disposition: form-data; name=\"" +
                part.name + "\"";
        if (!part.filename.empty()) {
            body += "; filename=\"" + part.filename + "\"";
        }
        body += "\r\n";
        if (!part.contentType.empty()) {
            body += "Content-Type: " + part.contentType + "\r\n";
        }
        body += "\r\n" + part.body + "\r\n";
    }
    return body + "--" + FORM_BOUNDARY + "--\r\n";
}

inline std::string formHeader() {
    return std::string("Content-Type: multipart/form-data; boundary=") + FORM_BOUNDARY + "\r\n";
}

class LanServerTest : public ::testing::Test {
protected:
    LanServerTest()
        : store(std::make_shared<SQLiteStore>(dir.file("sqlite/ambertide.db"))),
          state(std::make_shared<ShowState>(store, nullptr)) {
        state->updateConfig({{"pin", STAFF_PIN}});
        storage = Storage::makeDirectories(dir.path().string()).directories();
        server = LANServer::create(
            state, storage,
            [this](const DeliveryRequest& request) {
                std::function<DeliveryResult(const DeliveryRequest&)> handler;
                {
                    std::lock_guard hold(callbackLock);
                    _deliveries.push_back(request);
                    handler = _deliverWith;
                }
                return handler ? handler(request) : DeliveryResult{"item-1"};
            },
            [this](std::int64_t clipId) {
                std::function<std::optional<std::pair<std::string, std::string>>(std::int64_t)>
                    handler;
                {
                    std::lock_guard hold(callbackLock);
                    _clipIdsAsked.push_back(clipId);
                    handler = _thumbnailWith;
                }
                return handler ? handler(clipId) : std::nullopt;
            },
            [this] { return clock.load(); });
        port = server->start(0);
    }
    ~LanServerTest() override { server->stop(); }

    void onDelivery(std::function<DeliveryResult(const DeliveryRequest&)> handler) {
        std::lock_guard hold(callbackLock);
        _deliverWith = std::move(handler);
    }
    void onThumbnail(
        std::function<std::optional<std::pair<std::string, std::string>>(std::int64_t)> handler) {
        std::lock_guard hold(callbackLock);
        _thumbnailWith = std::move(handler);
    }
    std::vector<DeliveryRequest> delivered() {
        std::lock_guard hold(callbackLock);
        return _deliveries;
    }
    std::vector<std::int64_t> clipIds() {
        std::lock_guard hold(callbackLock);
        return _clipIdsAsked;
    }

    // Sends the bytes on a fresh connection and reads one answer.
    Answer exchange(const std::string& bytes) {
        LoopbackClient client(port);
        client.send(bytes);
        return readAnswer(client);
    }
    Answer call(const std::string& method, const std::string& target, const std::string& token = "",
                const std::string& body = "", const std::string& extraHeaders = "") {
        return exchange(requestBytes(method, target, token, body, extraHeaders));
    }
    Answer deliver(const std::string& token, const std::vector<FormPart>& parts) {
        return call("POST", "/api/v1/deliveries", token, formBody(parts), formHeader());
    }
    Answer loginWith(const std::string& body) { return call("POST", "/api/v1/auth", "", body); }
    std::string login() {
        const Answer answer = loginWith(std::string(R"({"pin":")") + STAFF_PIN + "\"}");
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json().value("token", "");
    }

    // Declared before the server, so that they outlive the work it still runs.
    std::mutex callbackLock;
    std::function<DeliveryResult(const DeliveryRequest&)> _deliverWith;
    std::function<std::optional<std::pair<std::string, std::string>>(std::int64_t)> _thumbnailWith;
    std::vector<DeliveryRequest> _deliveries;
    std::vector<std::int64_t> _clipIdsAsked;

    TempDir dir;
    std::shared_ptr<SQLiteStore> store;
    std::shared_ptr<ShowState> state;
    StorageDirectories storage;
    std::atomic<double> clock{1.8e9};
    std::shared_ptr<LANServer> server;
    std::uint16_t port = 0;
};

} // namespace ambertide::testing
