// The coordinator and the LAN API: the server built with the show, its start and stop, and a
// LAN delivery turned into a stored photo and a waiting message. The VJ's routes call the same
// operations as the window.
#include "app/app_coordinator.hpp"
#include "core/errors.hpp"

#include <unistd.h>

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
    LANServer::OperatorActions actions{
        [weak](const std::string& id) {
            return withCoordinator<QueueItem>(
                weak, [&](AppCoordinator& show) { return show.sendMessage(id).first; });
        },
        [weak](const std::string& id) {
            return withCoordinator<QueueItem>(
                weak, [&](AppCoordinator& show) { return show.cancelItem(id); });
        },
        [weak](const std::string& id) {
            return withCoordinator<QueueItem>(
                weak, [&](AppCoordinator& show) { return show.deleteMessage(id); });
        },
        [weak] { withCoordinator<void>(weak, [](AppCoordinator& show) { show.clearLive(); }); },
    };
    auto server = LANServer::create(
        showState, directories,
        [weak](const DeliveryRequest& request) {
            auto coordinator = weak.lock();
            return coordinator ? coordinator->deliver(request) : DeliveryResult{};
        },
        [weak](std::int64_t clipId) -> std::optional<std::pair<std::string, std::string>> {
            auto coordinator = weak.lock();
            if (!coordinator) {
                return std::nullopt;
            }
            try {
                ClipThumbnail thumbnail = coordinator->restClient->getClipThumbnail(clipId);
                return std::make_pair(std::move(thumbnail.body), std::move(thumbnail.contentType));
            } catch (...) {
                return std::nullopt;
            }
        },
        LANServer::systemSeconds, std::move(actions));
    std::lock_guard hold(lanLock);
    _lan = std::move(server);
}

void AppCoordinator::startLanServer() {
    std::shared_ptr<LANServer> server;
    {
        std::lock_guard hold(lanLock);
        server = _lan;
    }
    if (!server) {
        return;
    }
    const std::uint16_t port =
        lanPort.value_or(static_cast<std::uint16_t>(showState->snapshot().config.lanPort));
    std::uint16_t bound = 0;
    try {
        bound = server->start(port);
    } catch (...) {
        const std::string line = "[LAN] " + describe(std::current_exception()) + "\n";
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
        return;
    }
    if (onLanListening) {
        onLanListening(bound);
    }
}

void AppCoordinator::stopLanServer() {
    std::shared_ptr<LANServer> server;
    {
        std::lock_guard hold(lanLock);
        server = std::exchange(_lan, nullptr);
    }
    if (server) {
        server->stop();
    }
}

DeliveryResult AppCoordinator::deliver(const DeliveryRequest& request) {
    if (!request.photoData) {
        throw ShowError::badRequest("Missing file");
    }
    const PhotoAsset asset =
        importPhoto(request.photoFilename.value_or("photo.jpg"),
                    request.photoMimeType.value_or("application/octet-stream"), *request.photoData);
    const QueueItem item = showState->createItem("LAN", request.message, asset.id, request.layout);
    renderAndStage(item.id);
    return {item.id};
}

} // namespace ambertide
