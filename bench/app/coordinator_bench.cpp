// The show's own latencies against the Resolume stand-in at its Arena-like delays (40 ms from
// open to loaded, 15 ms from connect to connected): from creating a message to its cards being
// pre-staged, text only and with a 12 MP photo, and from sendMessage to live for a pre-staged
// item. Each iteration is a new message, so every render is real.

#include "app/app_coordinator.hpp"
#include "bench_photos.hpp"
#include "coordinator_probe.hpp"
#include "render/offscreen.hpp"
#include "resolume-sim/resolume_sim.hpp"
#include "store/storage.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace ambertide::bench {

namespace {

// One show for the whole run: the stand-in with its default delays and a coordinator on a
// scratch directory, connected before the first measurement.
struct Show {
    ResolumeSim sim;
    std::filesystem::path root;
    std::shared_ptr<AppCoordinator> coordinator;
    int counter = 0;

    Show() {
        sim.start();
        root = std::filesystem::temp_directory_path() /
               ("ambertide-app-bench-" + std::to_string(::getpid()));
        AppCoordinator::Options options;
        options.dbPath = Storage::makeDirectories(root.string()).dbPath;
        options.storageRoot = root.string();
        options.pollIntervalMs = 2000;
        options.lanEnabled = false;
        options.resolumeTargetOverride = [this] {
            return std::pair<std::string, int>(sim.host(), sim.port());
        };
        options.log = [](const std::string&) {};
        coordinator = AppCoordinator::create(options);
        coordinator->start();
        waitUntil([&] {
            return inside(coordinator).show().status().resolume == ResolumeState::Connected;
        });
    }
    ~Show() {
        coordinator->shutdownSync();
        coordinator.reset();
        std::filesystem::remove_all(root);
    }

    static void waitUntil(const std::function<bool()>& condition) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) {
                throw std::runtime_error("the show did not get there");
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Creates a message and returns once its cards sit in a pair of rotating slots.
    std::string createAndStage(const std::optional<std::string>& photoId) {
        QueueItem item = inside(coordinator)
                             .state()
                             .createItem("B", "BENCH MESSAGE NUMBER " + std::to_string(++counter),
                                         photoId, CardLayout::Auto);
        coordinator->renderAndStage(item.id);
        waitUntil([&] { return inside(coordinator).show().stagedFor(item.id).has_value(); });
        return item.id;
    }
};

Show& show() {
    static Show instance;
    return instance;
}

void BM_CreateToPreStaged(benchmark::State& state) {
    Show& current = show();
    std::optional<std::string> photoId;
    if (state.range(0) != 0) {
        photoId = current.coordinator
                      ->importPhoto("landscape.jpg", "image/jpeg", photoBytes(LANDSCAPE_12MP))
                      .id;
    }
    for (auto _ : state) {
        const std::string id = current.createAndStage(photoId);
        state.PauseTiming();
        current.coordinator->deleteMessage(id);
        state.ResumeTiming();
    }
    state.SetLabel(photoId ? "12 MP photo" : "text only");
}
BENCHMARK(BM_CreateToPreStaged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SendToLive(benchmark::State& state) {
    Show& current = show();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = current.createAndStage(std::nullopt);
        state.ResumeTiming();
        current.coordinator->sendMessage(id);
        state.PauseTiming();
        current.coordinator->clearLive();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SendToLive)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace ambertide::bench

int main(int argc, char** argv) {
    const ambertide::OffscreenApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
