#pragma once
// The one object that talks to Resolume on behalf of the show: validation, pre-staging, send,
// clear and polling. Owned by the coordinator through a shared_ptr; every operation is safe from
// any thread. Operations block their calling thread (run them off the window's main thread);
// sends and clears are serialised by `showLock`. Callbacks in the options are called without
// any of the controller's locks held.

#include "core/config.hpp"
#include "core/records.hpp"
#include "resolume/resolume_rest_client.hpp"
#include "resolume/show_database.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace ambertide {

struct ShowControllerOptions {
    std::shared_ptr<ShowDatabase> db;
    std::function<std::string()> getCardsDir;
    std::function<AppConfig()> getConfig;
    // Makes sure both card files of the item exist and returns their key and paths; may fail.
    std::function<CardPaths(const QueueItem&)> ensureCards;
    std::function<void(const ServerStatus&)> onStatus;
    std::int64_t pollIntervalMs = 2000;
    // Absent: lines go to standard error.
    std::function<void(const std::string&)> log;
};

class ShowController : public std::enable_shared_from_this<ShowController> {
public:
    using Clock = std::chrono::system_clock;

    // Sets the fields and nothing else: no request, no task.
    ShowController(std::shared_ptr<ResolumeRestClient> rest, ShowControllerOptions options);
    ~ShowController();
    ShowController(const ShowController&) = delete;
    ShowController& operator=(const ShowController&) = delete;

    // Background polling.
    void start();
    void requestStop();
    // One poll, shared with any poll already running; returns when it has finished.
    void pollOnce();
    // The composition must be validated again before it is used.
    void invalidate();

    // Pre-staging of an item's cards into a free pair of rotating slots, in the background.
    void scheduleStage(const std::string& itemId);
    void forgetStaged(const std::string& itemId);

    // `received` is when the send was asked for; the total time is measured from it.
    std::pair<QueueItem, SendTimings> send(const std::string& itemId, Clock::time_point received);
    void clearSurfaces();

    // The last published status.
    ServerStatus status() const;
};

} // namespace ambertide
