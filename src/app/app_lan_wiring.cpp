// The coordinator's LAN server: built with the show, listening from start-up to shutdown. The
// LAN reaches the show as its operations, held weakly, as the window does.
#include "app/app_coordinator.hpp"
#include "core/errors.hpp"

#include <iostream>

namespace ambertide {

void AppCoordinator::createLanServer(const Options& options) {
    onLanListening = options.onLanListening;
    if (!options.lanEnabled) {
        return;
    }
    auto lan = LANServer::create(weak_from_this(), directories);
    std::lock_guard guard(lanLock);
    _lan = std::move(lan);
}

void AppCoordinator::startLan() {
    std::shared_ptr<LANServer> lan;
    {
        std::lock_guard guard(lanLock);
        lan = _lan;
    }
    if (!lan) {
        return;
    }
    const auto port = lanPort.value_or(static_cast<std::uint16_t>(showState->config().lanPort));
    std::uint16_t bound = 0;
    try {
        bound = lan->start(port);
    } catch (...) {
        // The LAN API stays away until the next start; the show itself runs on.
        std::cerr << "[LAN] " + describe(std::current_exception()) + "\n";
        return;
    }
    if (onLanListening) {
        onLanListening(bound);
    }
}

void AppCoordinator::stopLan() {
    std::shared_ptr<LANServer> lan;
    {
        std::lock_guard guard(lanLock);
        lan.swap(_lan);
    }
    if (lan) {
        lan->stop();
    }
    // Letting it go here waits for deliveries already being stored, while the store is open.
}

std::size_t AppCoordinator::signedInPhones() const {
    std::lock_guard guard(lanLock);
    return _lan ? _lan->signedInPhones() : 0;
}

std::optional<std::uint16_t> AppCoordinator::listeningLanPort() const {
    std::lock_guard guard(lanLock);
    if (!_lan || _lan->port() == 0) {
        return std::nullopt;
    }
    return _lan->port();
}

} // namespace ambertide
