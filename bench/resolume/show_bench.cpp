// The show controller against the stand-in with Arena-like delays: the time from send to
// confirmed for a pre-staged and an unstaged item, the stand-in's own connect-to-confirm time
// for comparison, and the requests one validated poll makes.

#include "core/concurrency.hpp"
#include "show_rig.hpp"

#include <benchmark/benchmark.h>

namespace ambertide {
namespace {

using bench::Rig;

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
