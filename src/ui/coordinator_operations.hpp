/*
 * Adapts the coordinator to the ShowOperations interface, so that code written against the
 * interface can drive the running show. The methods forward their arguments and return the result
 * on the calling thread, so a slow call holds up its caller. There is no locking, caching or error
 * handling here, and anything the coordinator throws passes through.
 */
#pragma once
// The running coordinator as the window sees it: every call goes straight to the coordinator,
// which is safe from any thread. Shares ownership of the coordinator with the launch.

#include "app/app_coordinator.hpp"
#include "ui/show_operations.hpp"

#include <memory>

namespace ambertide {

class CoordinatorOperations : public ShowOperations {
public:
    // The pointer must not be null: the methods use it unchecked.
    explicit CoordinatorOperations(std::shared_ptr<AppCoordinator> appCoordinator)
        : coordinator(std::move(appCoordinator)) {}

    ShowState& state() override { return coordinator->state(); }
    void startIfNeeded() override { coordinator->startIfNeeded(); }
    std::optional<PhotoAsset> photoAsset(const std::string& id) override {
        return coordinator->store().getPhotoAsset(id);
    }
    // The bytes in `data` are passed on as a view, not copied, so the caller must keep them alive
    // until the call returns.
    PhotoAsset importPhoto(const std::string& originalName, const std::string& mimeType,
                           std::string_view data) override {
        return coordinator->importPhoto(originalName, mimeType, data);
    }
    QueueItem deleteMessage(const std::string& id) override {
        return coordinator->deleteMessage(id);
    }
    void renderAndStage(const std::string& id) override { coordinator->renderAndStage(id); }
    std::pair<QueueItem, SendTimings> sendMessage(const std::string& id) override {
        return coordinator->sendMessage(id);
    }
    QueueItem cancelItem(const std::string& id) override { return coordinator->cancelItem(id); }
    void clearLive() override { coordinator->clearLive(); }
    AppConfig updateSettings(const nlohmann::json& patch) override {
        return coordinator->updateSettings(patch);
    }
    std::optional<std::uint16_t> listeningLanPort() override {
        return coordinator->listeningLanPort();
    }

private:
    std::shared_ptr<AppCoordinator> coordinator;
};

} // namespace ambertide
