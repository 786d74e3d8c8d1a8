/*
 * Maps each connection's address in memory to its state, with every access under one lock. Entries
 * come in through add, gain streams through addStream and leave through remove or takeAll. The
 * caller gets its own copy or the moved entry, and so can work on it after the lock is released.
 */
#include "http/connection_registry.hpp"

namespace ambertide::detail {

void ConnectionRegistry::add(ConnectedState state) {
    // Read before the move below empties `state`.
    const Connection* key = state.connection.get();
    std::lock_guard hold(connectionLock);
    _connections.emplace(key, std::move(state));
}

std::optional<ConnectedState> ConnectionRegistry::find(const Connection& connection) {
    std::lock_guard hold(connectionLock);
    const auto found = _connections.find(&connection);
    if (found == _connections.end()) {
        return std::nullopt;
    }
    // The copy shares the parser and queue, but its stream list is a snapshot: a stream added
    // later is not in it.
    return found->second;
}

bool ConnectionRegistry::addStream(const Connection& connection,
                                   std::shared_ptr<SSEConnection> stream) {
    std::lock_guard hold(connectionLock);
    // Lookup and append share one lock, so a stream either is in the entry that remove hands back
    // or gets false here.
    const auto found = _connections.find(&connection);
    if (found == _connections.end()) {
        return false;
    }
    found->second.streams.push_back(std::move(stream));
    return true;
}

std::optional<ConnectedState> ConnectionRegistry::remove(const Connection& connection) {
    std::lock_guard hold(connectionLock);
    const auto found = _connections.find(&connection);
    if (found == _connections.end()) {
        return std::nullopt;
    }
    ConnectedState state = std::move(found->second);
    _connections.erase(found);
    return state;
}

std::vector<ConnectedState> ConnectionRegistry::takeAll() {
    std::vector<ConnectedState> all;
    std::lock_guard hold(connectionLock);
    all.reserve(_connections.size());
    for (auto& [key, state] : _connections) {
        // Only the states are moved out; clear then drops the emptied entries.
        all.push_back(std::move(state));
    }
    _connections.clear();
    return all;
}

} // namespace ambertide::detail
