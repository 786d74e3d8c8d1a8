// Card sets and photo intake. peakMB is the largest resident size reached during one iteration:
// the kernel's high-water mark is reset before each (fixtures made beforehand do not count).
#include "bench_photos.hpp"
#include "render/card_renderer.hpp"
#include "render/image_io_utils.hpp"
#include "render/photo_processor.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace ambertide::bench {

namespace {

// Each benchmark picks a message or a photo and hands it to renderSet or intake. Both prepare
// their input before the loop, then in every iteration pause the clock, reset the memory mark,
// time one call and pause again to read the mark. Photos and results lie in one scratch directory
// per process, made on first use and removed at exit. The memory mark belongs to the whole
// process, so these benchmarks must not run side by side.
constexpr const char* MESSAGE = "HAPPY BIRTHDAY JOHANNA! LOVE FROM THE WHOLE CREW";
// Letters the card face lacks, set in the bold fallback face.
constexpr const char* MIXED_SCRIPT_MESSAGE = "Привет всем! Ελλάδα — Straße 🎉";

// The longest messages a client may send: 1,000 UTF-16 units of emoji (two each) or of letters.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}
const std::string LONGEST_EMOJI_MESSAGE = repeated("\U0001F600", 500);
// Twenty-seven pieces of 38 characters make 1,026, cut to 1,000; 26 would reach only 988. The text
// is plain ASCII, so bytes and UTF-16 units agree.
const std::string LONGEST_LETTER_MESSAGE =
    repeated("HAPPY BIRTHDAY JOHANNA FROM ALL OF US ", 27).substr(0, 1000);

// Built from the process id alone, so the exit handler, which can capture nothing, arrives at the
// same path.
std::filesystem::path scratchPath() {
    return std::filesystem::temp_directory_path() /
           ("ambertide-render-bench-" + std::to_string(::getpid()));
}

std::filesystem::path scratch() {
    // The static initialiser runs once, so the directory is made and the exit handler registered a
    // single time, however often this is called.
    static const auto dir = [] {
        auto path = scratchPath();
        std::filesystem::create_directories(path);
        // The photos written for the benchmarks go when the program ends.
        std::atexit([] { std::filesystem::remove_all(scratchPath()); });
        return path;
    }();
    return dir;
}

// Makes each photo on first request and keeps its path, since the library may call a benchmark
// several times while settling the iteration count. The returned reference stays valid because
// adding to a std::map does not move its entries.
const std::string& photoFile(const BenchPhoto& photo) {
    static std::map<std::string, std::string> files;
    auto& path = files[photo.name];
    if (path.empty()) {
        path = (scratch() / photo.name).string();
        std::ofstream(path, std::ios::binary) << photoBytes(photo);
    }
    return path;
}

// Resets the high-water mark of resident memory to the current size.
void resetPeak() {
    // The temporary stream flushes as it is destroyed, so the reset has happened when this
    // statement ends.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // The kernel reports kB, and stod ignores the unit after the number: 512000 kB gives
            // 500.
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return 0;
}

// Keeps the highest mark over all iterations of one benchmark call. Call start before the work and
// stop after it, both with the clock paused.
class PeakMemory {
public:
    void start() { resetPeak(); }
    void stop() { peak = std::max(peak, peakMB()); }
    void report(benchmark::State& state) const { state.counters["peakMB"] = peak; }

private:
    double peak = 0;
};

// A null photo means a set with text only. The renderer is built before the loop, so its
// construction is not timed.
void renderSet(benchmark::State& state, const BenchPhoto* photo, const char* message = MESSAGE) {
    CardRenderer renderer;
    CardRenderInput input;
    input.message = message;
    if (photo != nullptr) {
        const auto& path = photoFile(*photo);
        input.photo = CardPhoto{path, photo->width, photo->height};
    }
    const auto dir = scratch() / "cards";
    PeakMemory peak;
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration starts without the previous set, so it creates its files anew; the
        // removal is not timed.
        std::filesystem::remove_all(dir);
        peak.start();
        state.ResumeTiming();
        benchmark::DoNotOptimize(renderer.renderCards(dir, input));
        state.PauseTiming();
        // Read while the clock is paused, so parsing the status file does not add to the result.
        peak.stop();
        state.ResumeTiming();
    }
    peak.report(state);
}

void intake(benchmark::State& state, const BenchPhoto& photo) {
    std::ifstream in(photoFile(photo), std::ios::binary);
    // Loaded before the loop so that disk reading is not timed. The bytes stay in memory
    // throughout, so they are part of the reported peak.
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto dir = scratch() / "intake";
    PeakMemory peak;
    for (auto _ : state) {
        state.PauseTiming();
        peak.start();
        state.ResumeTiming();
        benchmark::DoNotOptimize(PhotoProcessor::processSync(
            dir / "uploads", dir / "processed", dir / "thumbnails", photo.name, "image/jpeg", data,
            static_cast<std::int64_t>(data.size())));
        state.PauseTiming();
        peak.stop();
        state.ResumeTiming();
    }
    peak.report(state);
}

void BM_TextOnlySet(benchmark::State& state) {
    renderSet(state, nullptr);
}
void BM_MixedScriptTextSet(benchmark::State& state) {
    renderSet(state, nullptr, MIXED_SCRIPT_MESSAGE);
}
void BM_LongestEmojiTextSet(benchmark::State& state) {
    // The pointer stays valid because the string lives at namespace scope until the program ends.
    renderSet(state, nullptr, LONGEST_EMOJI_MESSAGE.c_str());
}
void BM_LongestLetterTextSet(benchmark::State& state) {
    renderSet(state, nullptr, LONGEST_LETTER_MESSAGE.c_str());
}
void BM_LandscapePhotoSet(benchmark::State& state) {
    renderSet(state, &LANDSCAPE_12MP);
}
void BM_PortraitPhotoSet(benchmark::State& state) {
    renderSet(state, &PORTRAIT_12MP);
}
void BM_Intake12MPOrientation6(benchmark::State& state) {
    intake(state, ROTATED_12MP);
}
void BM_Intake48MPOrientation6(benchmark::State& state) {
    intake(state, ROTATED_48MP);
}

// Wall time is reported here and in the registrations below, because the main thread's CPU time
// would leave out waits for the disk and any work on other threads.
BENCHMARK(BM_TextOnlySet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MixedScriptTextSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongestEmojiTextSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongestLetterTextSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LandscapePhotoSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PortraitPhotoSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Intake12MPOrientation6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Intake48MPOrientation6)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace ambertide::bench
