// Ordered byte sender of one request's answer.
// `send` is safe from any thread; writes reach `perform` one at a time in `send` order, and
// `perform`, done-callbacks and completions run outside the sender's lock.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ambertide {

class SerialSender : public std::enable_shared_from_this<SerialSender> {
public:
    // Writes head then body as one message and calls done once they were processed, written or
    // not. Two parts let a large body go out without being copied behind its head.
    using Perform =
        std::function<void(std::string head, std::string body, std::function<void()> done)>;

    static std::shared_ptr<SerialSender> create(Perform perform);

    void send(std::string bytes, std::function<void()> completion = {});
    void send(std::string head, std::string body, std::function<void()> completion);

private:
    struct Item {
        std::string head;
        std::string body;
        std::function<void()> completion;
    };
    struct Passkey {};

public:
    SerialSender(Passkey, Perform perform) : perform(std::move(perform)) {}

private:
    void pumpNext();

    Perform perform;
    std::mutex lock;
    bool _busy = false;
    std::deque<Item> _pending;
};

} // namespace ambertide
