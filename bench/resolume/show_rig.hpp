#pragma once
// The show controller against the stand-in with Arena-like delays, for the show benchmarks.

#include "render/card_files.hpp"
#include "resolume-sim/resolume_sim.hpp"
#include "resolume/show_controller.hpp"
#include "state/show_state.hpp"
#include "store/sqlite_store.hpp"
#include "test_support.hpp"

#include <fstream>
#include <stdexcept>

namespace ambertide::bench {

constexpr int LOAD_DELAY_MS = 40;
constexpr int CONNECT_DELAY_MS = 25; // Arena confirms a connect in 15-35 ms

struct Rig {
    Rig() : sim(simOptions()) {
        sim.start();
        std::filesystem::create_directories(dir.path() / "cards");
        store = std::make_shared<SQLiteStore>(dir.file("ambertide.db"));
        state = std::make_shared<ShowState>(store);
        config = AppConfig::defaults();
        config.resolumeHost = sim.host();
        config.resolumeRestPort = sim.port();
        config.cardsDir = (dir.path() / "cards").string();
        config.fadeDurationMs = 0;
        config.oscPort = sim.oscPort();
        // This callback and those below capture `this`, so a Rig must stay at the address where it
        // was built.
        rest = std::make_shared<ResolumeRestClient>([this] {
            return ResolumeTarget{sim.host(), sim.port()};
        });
        ShowControllerOptions options;
        options.db = std::make_shared<StateShowDatabase>(store, state);
        options.getCardsDir = [this] { return config.cardsDir; };
        options.getConfig = [this] { return config; };
        options.ensureCards = [this](const QueueItem& item) { return cardsFor(item); };
        options.onStatus = [](const ServerStatus&) {};
        options.log = [](const std::string&) {};
        controller = std::make_shared<ShowController>(rest, options);
        controller->pollOnce();
        if (controller->status().resolume != ResolumeState::Connected) {
            throw std::runtime_error("the stand-in did not validate");
        }
    }
    ~Rig() { controller->requestStop(); }

    static ResolumeSimOptions simOptions() {
        ResolumeSimOptions options;
        options.loadDelayMs = LOAD_DELAY_MS;
        options.connectDelayMs = CONNECT_DELAY_MS;
        options.oscPort = 0;
        return options;
    }

    CardPaths cardsFor(const QueueItem& item) {
        std::string key;
        // The first 16 characters of the id without its dashes: "12345678-9abc-def0-1234" gives
        // "123456789abcdef0".
        for (char c : item.id) {
            if (c != '-' && key.size() < 16) {
                key += c;
            }
        }
        auto files = cardFiles(config.cardsDir, key);
        CardPaths paths{key, files.files.at(SurfaceId::Wall), files.files.at(SurfaceId::Screen)};
        // A line of text takes the place of each image, so no drawing time enters the figures.
        for (const auto& path : {paths.wall, paths.screen}) {
            std::ofstream(path, std::ios::binary) << "card " << key;
        }
        return paths;
    }

    // Sends a fresh item, optionally staged first, and ends it again.
    std::pair<QueueItem, SendTimings> sendFresh(bool preStaged) {
        auto item = state->createItem("T1", "HELLO", std::nullopt, CardLayout::Auto);
        if (preStaged) {
            controller->scheduleStage(item.id);
            // Staging ends before the clock is read below, which keeps its load out of the
            // measured send.
            controller->waitForStaging(item.id);
        }
        auto sent = controller->send(item.id, ShowController::Clock::now());
        // `sent` was taken before this change, so callers still see the item as it went live, with
        // its slot.
        state->mutateStatus(item.id, QueueItemStatus::Expired, std::nullopt);
        return sent;
    }
    // The time from send to confirmed.
    double sendOnce(bool preStaged) { return sendFresh(preStaged).second.totalMs; }

    testing::TempDir dir;
    ResolumeSim sim;
    AppConfig config;
    std::shared_ptr<SQLiteStore> store;
    std::shared_ptr<ShowState> state;
    std::shared_ptr<ResolumeRestClient> rest;
    std::shared_ptr<ShowController> controller;
};

} // namespace ambertide::bench
