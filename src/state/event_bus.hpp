#pragma once
// Named events with JSON payloads, fanned out to subscribers. Safe from any thread: handlers
// are copied under the lock and called outside it, synchronously on the publishing thread, so
// they must return quickly.

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace ambertide {

class EventBus {
public:
    // (event name, payload JSON text)
    using Handler = std::function<void(const std::string&, const std::string&)>;

    // Returns the subscription's random UUID.
    std::string subscribe(Handler handler);
    // Unknown ids are ignored.
    void unsubscribe(const std::string& id);
    void publish(const std::string& name, const std::string& payloadJSON) const;
    // How many handlers are subscribed.
    std::size_t subscriptions() const;

private:
    mutable std::mutex lock;
    std::map<std::string, Handler> _handlers;
};

} // namespace ambertide
