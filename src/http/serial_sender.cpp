#include "http/serial_sender.hpp"

#include <atomic>

namespace ambertide {

std::shared_ptr<SerialSender> SerialSender::create(Perform perform) {
    return std::make_shared<SerialSender>(Passkey{}, std::move(perform));
}

void SerialSender::send(std::string bytes, std::function<void()> completion) {
    send(OutgoingMessage{std::move(bytes), {}, nullptr, nullptr}, std::move(completion));
}

void SerialSender::send(OutgoingMessage message, std::function<void()> completion) {
    {
        std::lock_guard hold(lock);
        _pending.push_back({std::move(message), std::move(completion)});
        if (_busy) {
            return;
        }
        _busy = true;
    }
    pumpNext();
}

void SerialSender::pumpNext() {
    while (true) {
        Item item;
        {
            std::lock_guard hold(lock);
            if (_pending.empty()) {
                _busy = false;
                return;
            }
            item = std::move(_pending.front());
            _pending.pop_front();
        }
        // A write that completes inside `perform` (a connection already gone) continues this loop
        // instead of nesting one call per queued write; one that completes later pumps from there.
        auto stage = std::make_shared<std::atomic<Stage>>(Stage::performing);
        perform(std::move(item.message),
                // The write in flight keeps the sender, so bytes queued behind it are never lost
                // when the reply's owner lets go early.
                [self = shared_from_this(), completion = std::move(item.completion), stage] {
                    if (completion) {
                        completion();
                    }
                    if (stage->exchange(Stage::done) == Stage::returned) {
                        self->pumpNext();
                    }
                });
        if (stage->exchange(Stage::returned) == Stage::performing) {
            return;
        }
    }
}

} // namespace ambertide
