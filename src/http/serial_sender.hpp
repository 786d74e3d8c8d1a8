// Ordered byte sender of one request's answer.
// `send` is safe from any thread; writes reach `perform` one at a time in `send` order, and
// `perform`, done-callbacks and completions run outside the sender's lock.
#pragma once

#include "http/body_file.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ambertide {

// One whole message: the head, the body's bytes, bytes shared with other messages (one event
// written to many streams), then the file. `endsAnswer` marks the last message of a request's
// answer, after which the next request's answer may follow on the connection.
struct OutgoingMessage {
    std::string head;
    std::string body;
    std::shared_ptr<const BodyFile> file;
    std::shared_ptr<const std::string> shared;
    bool endsAnswer = false;
};

class SerialSender : public std::enable_shared_from_this<SerialSender> {
public:
    // Writes the message whole and calls done once it was processed, written or not. Separate
    // parts let a large body go out without being copied behind its head.
    using Perform = std::function<void(OutgoingMessage message, std::function<void()> done)>;

    static std::shared_ptr<SerialSender> create(Perform perform);

    void send(std::string bytes, std::function<void()> completion = {});
    void send(OutgoingMessage message, std::function<void()> completion);

private:
    struct Item {
        OutgoingMessage message;
        std::function<void()> completion;
    };
    struct Passkey {};
    // Where one write stands relative to the `perform` call that started it.
    enum class Stage { performing, done, returned };

public:
    SerialSender(Passkey, Perform performItem) : perform(std::move(performItem)) {}

private:
    void pumpNext();

    Perform perform;
    std::mutex lock;
    bool _busy = false;
    std::deque<Item> _pending;
};

} // namespace ambertide
