// A LAN server on loopback over a fresh show, with an injected clock and replaceable answers to
// the show's operations, and a small client speaking to it over real sockets.
#pragma once

#include "http_answer.hpp"
#include "lan/lan_server.hpp"
#include "stand_in_show.hpp"
#include "test_support.hpp"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ambertide::testing {

inline constexpr char STAFF_PIN[] = "2468";
inline constexpr char VJ_PIN[] = "1357";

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

// Holds the show's calls until released. Shared with the calls it holds, so a call the server's
// threads are still in never outlives it, whichever way the test ends.
class CallGate {
public:
    // Called by a held call: counts it, then waits for the release.
    void enter() {
        std::unique_lock hold(lock);
        ++waiting;
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
    }
    bool waitForHeld(int calls) {
        return waitFor([&] {
            std::lock_guard hold(lock);
            return waiting == calls;
        });
    }
    void release() {
        {
            std::lock_guard hold(lock);
            released = true;
        }
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int waiting = 0;
    bool released = false;
};

// Releases the gate when the test's scope ends, also when an assertion fails on the way.
inline std::shared_ptr<void> releaseAtEnd(const std::shared_ptr<CallGate>& gate) {
    return {nullptr, [gate](void*) { gate->release(); }};
}

class LanServerTest : public ::testing::Test {
protected:
    LanServerTest()
        : store(std::make_shared<SQLiteStore>(dir.file("sqlite/ambertide.db"))),
          state(std::make_shared<ShowState>(store)) {
        state->updateConfig({{"pin", STAFF_PIN}, {"vjPin", VJ_PIN}});
        storage = Storage::makeDirectories(dir.path().string()).directories();
        show = std::make_shared<StandInShow>(
            store, state,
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
            [this](const std::string& action, const std::string& id) { return act(action, id); });
        server = LANServer::create(
            show, storage, [this] { return clock.load(); }, store);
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
    // Answers the operator's actions, called with the action's name and the item id ("" for
    // clearing); without a handler an action succeeds with a waiting item of that id.
    void onAction(std::function<QueueItem(const std::string&, const std::string&)> handler) {
        std::lock_guard hold(callbackLock);
        _actWith = std::move(handler);
    }
    std::vector<std::pair<std::string, std::string>> acted() {
        std::lock_guard hold(callbackLock);
        return _actions;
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
    Answer loginWith(const std::string& body) {
        return call("POST", "/api/v1/auth", "", body, "Content-Type: application/json\r\n");
    }
    std::string vjLogin() {
        const Answer answer =
            call("POST", "/api/v1/operator/auth", "", std::string(R"({"pin":")") + VJ_PIN + "\"}");
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json().value("token", "");
    }
    std::string login() {
        const Answer answer = loginWith(std::string(R"({"pin":")") + STAFF_PIN + "\"}");
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json().value("token", "");
    }

    QueueItem act(const std::string& action, const std::string& id) {
        std::function<QueueItem(const std::string&, const std::string&)> handler;
        {
            std::lock_guard hold(callbackLock);
            _actions.emplace_back(action, id);
            handler = _actWith;
        }
        if (handler) {
            return handler(action, id);
        }
        QueueItem item;
        item.id = id;
        return item;
    }

    // Declared before the server, so that they outlive the work it still runs.
    std::mutex callbackLock;
    std::function<QueueItem(const std::string&, const std::string&)> _actWith;
    std::vector<std::pair<std::string, std::string>> _actions;
    std::function<DeliveryResult(const DeliveryRequest&)> _deliverWith;
    std::function<std::optional<std::pair<std::string, std::string>>(std::int64_t)> _thumbnailWith;
    std::vector<DeliveryRequest> _deliveries;
    std::vector<std::int64_t> _clipIdsAsked;

    TempDir dir;
    std::shared_ptr<SQLiteStore> store;
    std::shared_ptr<ShowState> state;
    StorageDirectories storage;
    std::atomic<double> clock{1.8e9};
    std::shared_ptr<StandInShow> show;
    std::shared_ptr<LANServer> server;
    std::uint16_t port = 0;
};

} // namespace ambertide::testing
