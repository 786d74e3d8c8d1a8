#pragma once
// The stand-in's composition: layers, clip slots and the timed effects of loading, connecting and
// releasing clips. Not thread-safe: the server holds one lock around every call. Time is passed
// in, and pending effects are applied lazily when the composition is next read.

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ambertide::detail {

using SimClock = std::chrono::steady_clock;

enum class SimClipState { Empty, Disconnected, Connected };

struct SimClip {
    std::int64_t id = 0;
    std::int64_t paramBase = 0;
    std::string name;
    SimClipState state = SimClipState::Empty;
    std::optional<std::string> filePath; // what a file load put there
    bool isSource = false;               // a generator source, not a file
    double durationMs = 5000.0;
    SimClock::time_point playStart{};                // the transport runs from here
    std::optional<SimClock::time_point> connectedAt; // when a connect last took effect
    std::string thumbnailUpdate = "0";               // milliseconds timestamp as text, "0" = dummy
    std::string thumbnailPng;                        // empty = dummy
};

struct SimLayer {
    std::int64_t id = 0;
    std::int64_t paramBase = 0;
    std::string name = "Layer #";
    bool bypassed = false;
    bool solo = false;
    double master = 1.0;
    double opacity = 1.0;
    double transitionSeconds = 0.0;
    std::string blendMode = "Add";
    std::string autopilotTarget;
    int active = -1; // index of the clip that owns the layer, -1 when none
    std::vector<SimClip> clips;
};

struct SimCompositionOptions {
    int layers = 12;
    int clips = 30;
    std::vector<std::string> autopilotOptions{"Off", "Previous Clip", "Next Clip", "Random"};
    bool emptySectionsNull = false; // empty slots carry "video": null instead of no key
    std::string name = "Ambertide stand-in";
    std::int64_t idOffset = 0; // added to every layer and clip id, to tell compositions apart
};

// What a load puts into a slot once it has finished.
struct SimLoad {
    std::string name;
    std::optional<std::string> filePath;
    bool isSource = false;
    std::string thumbnailPng;
};

class SimComposition {
public:
    explicit SimComposition(SimCompositionOptions compositionOptions);

    // Applies every pending effect due at or before now.
    void settle(SimClock::time_point now);

    int layerCount() const { return static_cast<int>(layers.size()); }
    bool hasClip(int layer, int clip) const; // 1-based
    SimLayer* layer(int layer);              // 1-based, nullptr when missing
    SimClip* clipById(std::int64_t id, int* layerIndex = nullptr);

    nlohmann::json layerJson(int layer, SimClock::time_point now) const;
    nlohmann::json clipJson(const SimClip& clip, SimClock::time_point now) const;
    nlohmann::json compositionJson(SimClock::time_point now) const;

    // Partial layer update as Arena takes it: unknown keys and wrong types change nothing.
    void applyLayerPatch(int layer, const nlohmann::json& patch);

    void scheduleLoad(int layer, int clip, SimLoad load, SimClock::time_point at,
                      std::chrono::milliseconds thumbnailDelay);
    void scheduleConnect(int layer, int clip, SimClock::time_point at);
    void scheduleClear(int layer, SimClock::time_point at);

    // Arena restarted and read the composition back: layers and clips keep their ids, settings
    // and loaded files, nothing plays, pending loads are lost and parameter ids are minted anew.
    void restart();
    // Another composition was opened: every slot empty with a new clip id, fresh parameter ids,
    // layers at their defaults.
    void renew();

private:
    enum class EventKind { Load, Thumbnail, Connect, Clear, Release };
    struct Event {
        EventKind kind;
        int layer; // 0-based
        int clip;  // 0-based
        SimLoad load;
        SimClock::duration thumbnailDelay{};
    };

    void apply(const Event& event, SimClock::time_point at);
    void release(SimLayer& layer, int clip);
    void resetLayers();
    std::int64_t mintParams();
    double positionMs(const SimClip& clip, SimClock::time_point now) const;

    SimCompositionOptions options;
    std::vector<SimLayer> layers;
    std::multimap<SimClock::time_point, Event> events;
    std::int64_t nextObjectId;
    std::int64_t nextParamId;
};

} // namespace ambertide::detail
