#pragma once
// The show's events, fanned out to subscribers. Safe from any thread: handlers are copied under
// the lock and called outside it, synchronously on the publishing thread, so they must return
// quickly.

#include "state/show_event.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace ambertide {

class EventBus {
public:
    using Handler = std::function<void(const ShowEvent&)>;

    // Returns the subscription's random UUID.
    std::string subscribe(Handler handler);
    // Unknown ids are ignored.
    void unsubscribe(const std::string& id);
    void publish(const ShowEvent& event) const;
    // How many handlers are subscribed.
    std::size_t subscriptions() const;

private:
    mutable std::mutex lock;
    std::map<std::string, Handler> _handlers;
};

} // namespace ambertide
