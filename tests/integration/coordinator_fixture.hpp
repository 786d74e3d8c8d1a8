#pragma once
// The whole coordinator against the Resolume stand-in over loopback: a scratch data directory,
// the default slot mapping, short intervals, and a record of every published event.

#include "app/app_coordinator.hpp"
#include "coordinator_probe.hpp"
#include "resolume-sim/resolume_sim.hpp"
#include "store/storage.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ambertide::testing {

// The operation must fail with a ShowError of this status and message.
inline void expectShowError(const std::function<void()>& operation, int status,
                            const std::string& message) {
    try {
        operation();
        ADD_FAILURE() << "no error; expected " << status << " " << message;
    } catch (const ShowError& error) {
        EXPECT_EQ(error.statusCode(), status);
        EXPECT_EQ(error.what(), message);
    }
}

// Events as the bus published them, oldest first.
struct EventLog {
    std::mutex lock;
    std::vector<ShowEvent> _events;

    void add(const ShowEvent& event) {
        std::lock_guard guard(lock);
        _events.push_back(event);
    }
    std::vector<std::string> names() {
        std::lock_guard guard(lock);
        std::vector<std::string> out;
        for (const auto& event : _events) {
            out.push_back(event.name);
        }
        return out;
    }
    bool contains(const std::string& name) {
        auto all = names();
        return std::find(all.begin(), all.end(), name) != all.end();
    }
    void clear() {
        std::lock_guard guard(lock);
        _events.clear();
    }
};

// Waits on the condition with room for the sanitizer builds on a busy machine, where one card
// set takes seconds.
inline bool eventually(const std::function<bool()>& condition) {
    return waitFor(condition, std::chrono::seconds(60));
}

class CoordinatorFixture : public ::testing::Test {
protected:
    CoordinatorFixture() : sim(simOptions()) { sim.start(); }

    ~CoordinatorFixture() override {
        if (coordinator) {
            coordinator->shutdownSync();
        }
    }

    static ResolumeSimOptions simOptions() {
        ResolumeSimOptions options;
        options.loadDelayMs = 5;
        options.connectDelayMs = 2;
        return options;
    }

    AppCoordinator::Options options() {
        AppCoordinator::Options options;
        const StorageLayout layout = Storage::makeDirectories(dir.file("show"));
        options.dbPath = layout.dbPath;
        options.storageRoot = dir.file("show");
        options.monitorResolume = true;
        options.pollIntervalMs = 20;
        options.lanEnabled = false;
        options.resolumeTargetOverride = [host = sim.host(), port = sim.port()] {
            return std::pair<std::string, int>(host, port);
        };
        options.log = [](const std::string&) {};
        options.expiryRetryMs = 20;
        return options;
    }

    // A coordinator on the scratch directory, started and connected to the stand-in.
    void startShow() { startShow(options()); }
    void startShow(const AppCoordinator::Options& chosen) {
        coordinator = AppCoordinator::create(chosen);
        auto log = events;
        coordinator->subscribe([log](const ShowEvent& event) { log->add(event); });
        // No fade, so clears confirm at once.
        inside(coordinator).state().updateConfig({{"fadeDurationMs", 0}});
        coordinator->start();
        ASSERT_TRUE(eventually([&] {
            return inside(coordinator).show().status().resolume == ResolumeState::Connected;
        })) << inside(coordinator).show().status().message.value_or("");
    }

    QueueItem create(const std::string& message) {
        return inside(coordinator)
            .state()
            .createItem("T1", message, std::nullopt, CardLayout::Auto);
    }
    QueueItem stored(const std::string& id) {
        return *inside(coordinator).store().getQueueItem(id);
    }
    // Waits until the item has no render-and-stage job left.
    void waitForJobs(const std::string& id) {
        ASSERT_TRUE(eventually([&] { return !inside(coordinator).deliverJobs().current(id); }));
    }
    QueueItem rendered(const std::string& message) {
        QueueItem item = create(message);
        coordinator->renderAndStage(item.id);
        waitForJobs(item.id);
        return stored(item.id);
    }
    QueueItem live(const std::string& message) {
        QueueItem item = rendered(message);
        return coordinator->sendMessage(item.id).first;
    }

    TempDir dir;
    ResolumeSim sim;
    std::shared_ptr<EventLog> events = std::make_shared<EventLog>();
    std::shared_ptr<AppCoordinator> coordinator;
};

} // namespace ambertide::testing
