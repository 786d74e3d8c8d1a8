// The coordinator's LAN server: built with the show, listening from start-up to shutdown, and
// turning each delivery into a stored photo and a new queue item. The VJ's routes call the same
// operations as the window.
#include "app/app_coordinator.hpp"
#include "core/errors.hpp"

#include <iostream>

namespace ambertide {

namespace {

// Once the coordinator is gone, a VJ's action is refused as a show shutting down.
template <typename Result, typename Call>
Result withCoordinator(const std::weak_ptr<AppCoordinator>& weak, Call call) {
    auto coordinator = weak.lock();
    if (!coordinator) {
        throw ShowError::unavailable(SHOW_STOPPING_MESSAGE);
    }
    return call(*coordinator);
}

} // namespace

void AppCoordinator::createLanServer(const Options& options) {
    onLanListening = options.onLanListening;
    if (!options.lanEnabled) {
        return;
    }
    const std::weak_ptr<AppCoordinator> weak = weak_from_this();
    // The VJ hears about an item as the stream shows it, its card and photo links included.
    LANServer::OperatorActions actions{
        [weak](const std::string& id) {
            return withCoordinator<QueueItem>(weak, [&](AppCoordinator& show) {
                return show.decorate(show.sendMessage(id).first);
            });
        },
        [weak](const std::string& id) {
            return withCoordinator<QueueItem>(
                weak, [&](AppCoordinator& show) { return show.decorate(show.cancelItem(id)); });
        },
        [weak](const std::string& id) {
            return withCoordinator<QueueItem>(
                weak, [&](AppCoordinator& show) { return show.decorate(show.deleteMessage(id)); });
        },
        [weak] { withCoordinator<void>(weak, [](AppCoordinator& show) { show.clearLive(); }); },
    };
    auto lan = LANServer::create(
        showState, directories,
        [weak = weak_from_this()](const DeliveryRequest& request) {
            auto coordinator = weak.lock();
            if (!coordinator) {
                // Never an empty acknowledgement: nothing was stored.
                throw ShowError::unavailable(SHOW_STOPPING_MESSAGE);
            }
            return coordinator->deliver(request);
        },
        [weak = weak_from_this()](
            std::int64_t clipId) -> std::optional<std::pair<std::string, std::string>> {
            auto coordinator = weak.lock();
            if (!coordinator) {
                return std::nullopt;
            }
            return coordinator->clipThumbnail(clipId);
        },
        LANServer::systemSeconds, std::move(actions));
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

std::optional<std::uint16_t> AppCoordinator::listeningLanPort() const {
    std::lock_guard guard(lanLock);
    if (!_lan || _lan->port() == 0) {
        return std::nullopt;
    }
    return _lan->port();
}

} // namespace ambertide
