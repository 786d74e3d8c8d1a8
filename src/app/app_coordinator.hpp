#pragma once
// The one object that owns the running show: storage directories, store, show state and the
// background task registries. Built once through create() and owned by a shared_ptr; every
// callback it hands out holds it weakly. Its operations may be called from any thread and hold
// no lock across an operation.

#include "app/job_registry.hpp"
#include "core/records.hpp"
#include "state/show_state.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ambertide {

struct CardUrls {
    std::string wallCardUrl;
    std::string screenCardUrl;
    std::string wallThumbUrl;
    std::string screenThumbUrl;

    bool operator==(const CardUrls&) const = default;
};

class AppCoordinator : public std::enable_shared_from_this<AppCoordinator> {
public:
    struct Options {
        std::string dbPath;
        // Absent: the default support directory.
        std::optional<std::string> storageRoot;
        bool monitorResolume = true;
        std::int64_t pollIntervalMs = 2000;
        bool lanEnabled = true;
        // Replaces the configured LAN port.
        std::optional<std::uint16_t> lanPort;
        // When set, asked for the Resolume host and port instead of the configuration.
        std::function<std::pair<std::string, int>()> resolumeTargetOverride;
        // When set, receives the show controller's log lines instead of standard error.
        std::function<void(const std::string&)> log;
    };

    // Builds everything in order: directories, store, path overrides, show state. Fails with
    // the file system's or the store's error. Touches no network.
    static std::shared_ptr<AppCoordinator> create(const Options& options);
    // Lays out the storage root (absent: the default support directory) and returns the
    // production options on it; fails with the file system's error.
    static Options productionOptions(const std::optional<std::string>& storageRoot);
    static std::shared_ptr<AppCoordinator>
    productionCoordinator(const std::optional<std::string>& storageRoot = std::nullopt);

    AppCoordinator(const AppCoordinator&) = delete;
    AppCoordinator& operator=(const AppCoordinator&) = delete;
    ~AppCoordinator();

    // At application exit, without waiting: cancels expiry timers and closes the store.
    void shutdownSync();

    // The text of any failure, as every operator- or LAN-facing message shows it.
    static std::string describe(const std::exception_ptr& error);
    static CardUrls cardUrls(const std::string& key);
    // The item with its derived URL fields; an item unchanged once the coordinator is gone.
    QueueItem decorate(const QueueItem& item) const;

    // Removes the item's render-and-stage job only while it is still job `recordId`.
    void finishJob(const std::string& id, std::int64_t recordId);

    SQLiteStore& store() { return *_store; }
    ShowState& state() { return *_state; }
    const std::shared_ptr<ShowState>& sharedState() const { return _state; }
    const StorageDirectories& storage() const { return _storage; }
    bool monitorResolume() const { return _monitorResolume; }
    std::optional<std::uint16_t> lanPortOverride() const { return _lanPortOverride; }
    JobRegistry& deliverJobs() { return _deliverJobs; }
    ExpiryTimers& expiryTimers() { return _expiryTimers; }

private:
    struct Passkey {};

public:
    explicit AppCoordinator(Passkey) {}

private:
    // The construction steps, in their order; the Resolume client, the show controller and
    // the LAN server are built after the show state.
    void layOutStorage(const Options& options);
    void openStore(const Options& options);
    void createState();

    std::shared_ptr<SQLiteStore> _store;
    std::shared_ptr<ShowState> _state;
    StorageDirectories _storage;
    bool _monitorResolume = true;
    ExpiryTimers _expiryTimers;
    JobRegistry _deliverJobs;
    std::optional<std::uint16_t> _lanPortOverride;
};

} // namespace ambertide
