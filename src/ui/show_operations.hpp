#pragma once
// What the operator window asks of the running show. The coordinator answers it in the program;
// tests answer it with stand-ins. Every call but state() and listeningLanPort() may wait (on
// Resolume, the store or a render) and is made off the main thread; implementations are safe from
// any thread.

#include "core/config.hpp"
#include "core/records.hpp"
#include "state/show_state.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ambertide {

class ShowOperations {
public:
    virtual ~ShowOperations() = default;

    virtual ShowState& state() = 0;
    // Starts the show once per process; returns at once.
    virtual void startIfNeeded() = 0;
    virtual std::optional<PhotoAsset> photoAsset(const std::string& id) = 0;
    virtual PhotoAsset importPhoto(const std::string& originalName, const std::string& mimeType,
                                   std::string_view data) = 0;
    // Returns the item as it was before.
    virtual QueueItem deleteMessage(const std::string& id) = 0;
    // Starts rendering and pre-staging the item's cards; returns at once.
    virtual void renderAndStage(const std::string& id) = 0;
    virtual std::pair<QueueItem, SendTimings> sendMessage(const std::string& id) = 0;
    virtual QueueItem cancelItem(const std::string& id) = 0;
    virtual void clearLive() = 0;
    virtual AppConfig updateSettings(const nlohmann::json& patch) = 0;
    // The LAN server's port while it listens.
    virtual std::optional<std::uint16_t> listeningLanPort() = 0;
};

} // namespace ambertide
