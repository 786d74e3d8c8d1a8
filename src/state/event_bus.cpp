/*
 * Keeps the handlers in a map under random ids, so an event reaches them in id order, not in the
 * order they subscribed.
 */
#include "state/event_bus.hpp"

#include "core/ids.hpp"

#include <vector>

namespace ambertide {

std::string EventBus::subscribe(Handler handler) {
    std::string id = newUUID();
    std::lock_guard guard(lock);
    _handlers.emplace(id, std::move(handler));
    return id;
}

void EventBus::unsubscribe(const std::string& id) {
    std::lock_guard guard(lock);
    _handlers.erase(id);
}

std::size_t EventBus::subscriptions() const {
    std::lock_guard guard(lock);
    return _handlers.size();
}

void EventBus::publish(const ShowEvent& event) const {
    // Calling from a copy lets a handler subscribe or unsubscribe without deadlock, though one
    // removed meanwhile may still get this event.
    std::vector<Handler> handlers;
    {
        std::lock_guard guard(lock);
        handlers.reserve(_handlers.size());
        for (const auto& [id, handler] : _handlers) {
            handlers.push_back(handler);
        }
    }
    for (const auto& handler : handlers) {
        handler(event);
    }
}

} // namespace ambertide
