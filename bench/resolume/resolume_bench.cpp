// Resolume client costs against the stand-in on loopback: a warm request, reading a full-size
// layer, triggering two clips at once, and how soon a cancelled request ends.

#include "core/concurrency.hpp"
#include "resolume-sim/resolume_sim.hpp"
#include "resolume/resolume_rest_client.hpp"

#include <benchmark/benchmark.h>
#include <thread>

namespace ambertide {
namespace {

struct Rig {
    explicit Rig(ResolumeSimOptions options = {})
        : sim(options), client([this] {
              return ResolumeTarget{sim.host(), sim.port()};
          }) {
        sim.start();
    }
    ResolumeSim sim;
    ResolumeRestClient client;
};

void BM_GetProductWarm(benchmark::State& state) {
    Rig rig;
    rig.client.getProduct(1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.client.getProduct(1000));
    }
}
BENCHMARK(BM_GetProductWarm)->Unit(benchmark::kMicrosecond);

// Twelve layers of thirty slots is the stand-in's default composition.
void BM_GetLayerThirtyClips(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.client.getLayer(1, 5000));
    }
}
BENCHMARK(BM_GetLayerThirtyClips)->Unit(benchmark::kMicrosecond);

void BM_ConnectTwoAtOnce(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        runParallel({[&] { rig.client.connectClip(1, 1); }, [&] { rig.client.connectClip(2, 1); }});
    }
}
BENCHMARK(BM_ConnectTwoAtOnce)->Unit(benchmark::kMicrosecond);

// From the stop request until the blocked request has returned.
void BM_CancelInFlight(benchmark::State& state) {
    Rig rig;
    rig.sim.setRouteLatency("product", std::chrono::seconds(60));
    for (auto _ : state) {
        std::stop_source stop;
        std::thread request([&] {
            StopTokenScope scope(stop.get_token());
            try {
                rig.client.getProduct(30000);
            } catch (const ResolumeUnreachableError&) {
            }
        });
        while (rig.sim.requestsInFlight() == 0) {
            std::this_thread::yield();
        }
        auto start = std::chrono::steady_clock::now();
        stop.request_stop();
        request.join();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The stand-in still waits out its latency for the abandoned request.
        rig.sim.refuseConnections();
        rig.sim.acceptConnections();
    }
}
BENCHMARK(BM_CancelInFlight)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace
} // namespace ambertide

BENCHMARK_MAIN();
