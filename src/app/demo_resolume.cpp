#include "app/demo_resolume.hpp"

#include "core/config.hpp"

#include <algorithm>

namespace ambertide {

namespace {

// Room for the default layers and slots, rotating and clear, with the stand-in's own defaults
// for everything else (Arena-like load and connect delays).
ResolumeSimOptions demoComposition() {
    const AppConfig defaults = AppConfig::defaults();
    ResolumeSimOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    options.layers = std::max<int>(
        options.layers, static_cast<int>(std::max(defaults.wallLayer, defaults.screenLayer)));
    const auto lastSlot = [](std::int64_t start, std::int64_t count, std::int64_t clear) {
        return std::max(start + count - 1, clear);
    };
    options.clips = std::max<int>(
        options.clips,
        static_cast<int>(std::max(
            lastSlot(defaults.wallStartSlot, defaults.wallClipCount, defaults.wallClearClip),
            lastSlot(defaults.screenStartSlot, defaults.screenClipCount,
                     defaults.screenClearClip))));
    return options;
}

} // namespace

DemoResolume::DemoResolume() : sim(demoComposition()) {
    sim.start();
}

std::pair<std::string, int> DemoResolume::target() const {
    return {sim.host(), sim.port()};
}

std::string DemoResolume::listeningLine() const {
    return "Demo mode: the Resolume stand-in is listening on " + sim.baseUrl() +
           " (the configured Resolume is not used).";
}

} // namespace ambertide
