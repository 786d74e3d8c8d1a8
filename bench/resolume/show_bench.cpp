// The show controller against the stand-in with Arena-like delays: the time from send to
// confirmed for a pre-staged and an unstaged item, the stand-in's own connect-to-confirm time
// for comparison, and the requests one validated poll makes.

#include "core/concurrency.hpp"
#include "render/card_files.hpp"
#include "resolume-sim/resolume_sim.hpp"
#include "resolume/show_controller.hpp"
#include "state/show_state.hpp"
#include "store/sqlite_store.hpp"
#include "test_support.hpp"

#include <benchmark/benchmark.h>
#include <fstream>

namespace ambertide {
namespace {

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
        return options;
    }

    CardPaths cardsFor(const QueueItem& item) {
        std::string key;
        for (char c : item.id) {
            if (c != '-' && key.size() < 16) {
                key += c;
            }
        }
        auto files = cardFiles(config.cardsDir, key);
        CardPaths paths{key, files.files.at(SurfaceId::Wall), files.files.at(SurfaceId::Screen)};
        for (const auto& path : {paths.wall, paths.screen}) {
            std::ofstream(path, std::ios::binary) << "card " << key;
        }
        return paths;
    }

    // Sends a fresh item, optionally staged first; the time from send to confirmed.
    double sendOnce(bool preStaged) {
        auto item = state->createItem("T1", "HELLO", std::nullopt, CardLayout::Auto);
        if (preStaged) {
            controller->scheduleStage(item.id);
            controller->waitForStaging(item.id);
        }
        auto [live, timings] = controller->send(item.id, ShowController::Clock::now());
        state->mutateStatus(item.id, QueueItemStatus::Expired, std::nullopt);
        return timings.totalMs;
    }

    testing::TempDir dir;
    ResolumeSim sim;
    AppConfig config;
    std::shared_ptr<SQLiteStore> store;
    std::shared_ptr<ShowState> state;
    std::shared_ptr<ResolumeRestClient> rest;
    std::shared_ptr<ShowController> controller;
};

void sendBenchmark(benchmark::State& state, bool preStaged) {
    Rig rig;
    for (auto _ : state) {
        state.SetIterationTime(rig.sendOnce(preStaged) / 1000.0);
    }
}

void BM_SendPreStaged(benchmark::State& state) {
    sendBenchmark(state, true);
}
BENCHMARK(BM_SendPreStaged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_SendUnstaged(benchmark::State& state) {
    sendBenchmark(state, false);
}
BENCHMARK(BM_SendUnstaged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The stand-in's own latency for the same work: both loaded clips connected at once, then read
// back as fast as the client can until both report connected.
void BM_StandInConnectToConfirm(benchmark::State& state) {
    Rig rig;
    auto wall = rig.dir.write("cards/bench-wall.png");
    auto screen = rig.dir.write("cards/bench-screen.png");
    int slot = 0;
    for (auto _ : state) {
        int clip = 13 + slot;
        slot = (slot + 1) % 15;
        state.PauseTiming();
        rig.sim.loadNow(10, clip, wall);
        rig.sim.loadNow(11, clip, screen);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        runParallel(
            {[&] { rig.rest->connectClip(10, clip); }, [&] { rig.rest->connectClip(11, clip); }});
        bool both = false;
        while (!both) {
            bool wallOn = false;
            bool screenOn = false;
            runParallel(
                {[&] {
                     wallOn = rig.rest->getClip(10, clip, 1500)->connected.starts_with("Connected");
                 },
                 [&] {
                     screenOn =
                         rig.rest->getClip(11, clip, 1500)->connected.starts_with("Connected");
                 }});
            both = wallOn && screenOn;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_StandInConnectToConfirm)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// Requests of one poll of a validated composition, and its time.
void BM_PollValidated(benchmark::State& state) {
    Rig rig;
    rig.sim.clearRequests();
    std::size_t polls = 0;
    for (auto _ : state) {
        rig.controller->pollOnce();
        ++polls;
    }
    state.counters["requestsPerPoll"] =
        static_cast<double>(rig.sim.requests().size()) / static_cast<double>(polls);
}
BENCHMARK(BM_PollValidated)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ambertide

BENCHMARK_MAIN();
