// The coordinator's LAN server: built with the show, listening from start-up to shutdown. The
// LAN reaches the show as its operations, held weakly, as the window does.
#include "app/app_coordinator.hpp"
#include "core/errors.hpp"
#include "core/log_line.hpp"

namespace ambertide {

void AppCoordinator::createLanServer(const Options& options) {
    onLanListening = options.onLanListening;
    onLanFailed = options.onLanFailed;
    if (!options.lanEnabled) {
        return;
    }
    auto lan =
        LANServer::create(weak_from_this(), directories, LANServer::systemSeconds, sqliteStore);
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
    const std::int64_t port = lanPort ? *lanPort : showState->config().lanPort;
    std::uint16_t bound = 0;
    try {
        // A stored port past the range would otherwise wrap round to another port.
        if (port < 0 || port > 65535) {
            throw ConfigValidationError::outOfRange("lanPort " + std::to_string(port) +
                                                    " is out of range (0 to 65535)");
        }
        bound = lan->start(static_cast<std::uint16_t>(port));
    } catch (...) {
        // The LAN API stays away until the next start; the show itself runs on.
        const std::string reason = describe(std::current_exception());
        writeLog("[LAN] Cannot listen on port " + std::to_string(port) + ": " + reason,
                 LogPriority::Error);
        if (onLanFailed) {
            onLanFailed(port, reason);
        }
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
