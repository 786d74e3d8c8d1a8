/*
 * Keeps layers of clip slots whose loads, connects and clears take effect at set times, and
 * renders them as JSON. The schedule methods put events into a queue ordered by time; settle
 * applies those that are due, and an event may queue a follow-up, such as a thumbnail after a load
 * or a release after a connect. The JSON methods do not touch the queue, so settle has to run
 * first with the same time. Layer patches bypass the queue and act at once. Events name slots by
 * position, not by id, which is why restart and renew empty the queue.
 */
#include "resolume-sim/sim_composition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ambertide::detail {

namespace {

using nlohmann::json;

// choice() reports the position in these lists as the index, so their order is part of the answer:
// "Connected" is 3. The texts from stateText must appear here word for word.
const std::vector<std::string> CONNECTED_OPTIONS{"Empty", "Disconnected", "Previewing", "Connected",
                                                 "Connected & previewing"};
const std::vector<std::string> BLEND_OPTIONS{"Add", "Alpha", "Multiply", "Screen", "Subtract"};
const std::vector<std::string> TRANSPORT_OPTIONS{"Timeline", "BPM Sync"};
const std::vector<std::string> DIRECTION_OPTIONS{"<", "||", ">"};

// Object ids look like Arena's creation timestamps.
constexpr std::int64_t FIRST_LAYER_ID = 1765224917300;
// Clip ids start 2700 above the layer ids, which are 7 apart, so the two ranges cannot meet with
// up to 386 layers.
constexpr std::int64_t FIRST_CLIP_ID = 1765224920000;
// Each object takes a block of parameter ids.
constexpr std::int64_t PARAMS_PER_OBJECT = 32;

json param(const char* type, std::int64_t id, json value) {
    // A brace list made only of pairs that start with a string becomes a JSON object.
    return {{"valuetype", type}, {"id", id}, {"value", std::move(value)}};
}

json range(std::int64_t id, double value, double min, double max) {
    return {{"valuetype", "ParamRange"},
            {"id", id},
            {"value", value},
            {"min", min},
            {"max", max},
            {"in", min},
            {"out", max}};
}

json choice(const char* type, std::int64_t id, const std::string& value,
            const std::vector<std::string>& options) {
    // A value that is not in the list is still sent as it is, with index 0. "Screen" among the
    // blend modes gives 3.
    auto found = std::find(options.begin(), options.end(), value);
    int index = found == options.end() ? 0 : static_cast<int>(found - options.begin());
    return {
        {"valuetype", type}, {"id", id}, {"value", value}, {"index", index}, {"options", options}};
}

std::string stateText(SimClipState state) {
    switch (state) {
    case SimClipState::Empty:
        return "Empty";
    case SimClipState::Disconnected:
        return "Disconnected";
    case SimClipState::Connected:
        return "Connected";
    }
    return "Empty";
}

std::string durationText(double ms) {
    // Fractions are cut, not rounded: 83456 ms gives "00:01:23.45" and the default 5000 gives
    // "00:00:05.00".
    auto total = static_cast<long long>(ms);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", total / 3600000,
                  total / 60000 % 60, total / 1000 % 60, total % 1000 / 10);
    return text;
}

std::string wallClockMs() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// A patch leaf in Arena's form: {"value": ...}.
const json* leafValue(const json& parent, const char* key) {
    // find on JSON that is not an object returns end(), so any shape of patch is accepted here. A
    // bare {"name": "x"} has no inner object and counts as absent. The returned pointer points
    // into the patch and lives only as long as it does.
    auto it = parent.find(key);
    if (it == parent.end() || !it->is_object()) {
        return nullptr;
    }
    auto value = it->find("value");
    return value == it->end() ? nullptr : &*value;
}

const json* section(const json& parent, const char* key) {
    auto it = parent.find(key);
    return it != parent.end() && it->is_object() ? &*it : nullptr;
}

void setNumber(const json* value, double& field, double min, double max) {
    // Out-of-range numbers are pulled to the nearest limit, so an opacity of 1.7 becomes 1.0; a
    // missing or non-numeric value leaves the field alone.
    if (value != nullptr && value->is_number()) {
        field = std::clamp(value->get<double>(), min, max);
    }
}

// Only an exact match with a listed option is taken, so the field stays a value for which choice()
// finds the true index.
void setOption(const json* value, std::string& field, const std::vector<std::string>& options) {
    if (value != nullptr && value->is_string() &&
        std::find(options.begin(), options.end(), value->get<std::string>()) != options.end()) {
        field = value->get<std::string>();
    }
}

} // namespace

// The members are set in the order the class declares them, so options is already filled when
// idOffset is read. Keep it declared before nextObjectId.
SimComposition::SimComposition(SimCompositionOptions compositionOptions)
    : options(std::move(compositionOptions)), nextObjectId(FIRST_CLIP_ID + options.idOffset),
      nextParamId(std::stoll(wallClockMs()) + 10'000'000) {
    // Has to come before resetLayers, which takes the first option of the list without a check.
    if (options.autopilotOptions.empty()) {
        options.autopilotOptions = {"Off"};
    }
    // A negative count becomes 0 before the cast; as an unsigned size it would be huge.
    layers.resize(static_cast<std::size_t>(std::max(0, options.layers)));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        layers[i].id = FIRST_LAYER_ID + options.idOffset + static_cast<std::int64_t>(i) * 7;
    }
    resetLayers();
}

// Hands out blocks of 32 ids. Layers use offsets up to 11 and clips up to 8; an offset of 32 or
// more would run into the next object's block.
std::int64_t SimComposition::mintParams() {
    auto base = nextParamId;
    nextParamId += PARAMS_PER_OBJECT;
    return base;
}

void SimComposition::resetLayers() {
    for (auto& layer : layers) {
        auto id = layer.id;
        // Replacing the layer also drops its clips, so the resize below makes fresh, empty slots.
        // Only the id is carried over.
        layer = SimLayer{};
        layer.id = id;
        layer.paramBase = mintParams();
        layer.autopilotTarget = options.autopilotOptions.front();
        layer.clips.resize(static_cast<std::size_t>(std::max(0, options.clips)));
        for (auto& clip : layer.clips) {
            // The counter never goes back. With 12 layers of 30 clips each reset uses 360 new ids,
            // so after renew a clip id from before finds nothing.
            clip.id = nextObjectId++;
            clip.paramBase = mintParams();
        }
    }
}

void SimComposition::restart() {
    // Besides loads, this drops waiting thumbnails and releases. A lost release does no harm to
    // the states, as the loop below disconnects the connected clips itself.
    events.clear();
    for (auto& layer : layers) {
        layer.active = -1;
        layer.paramBase = mintParams();
        for (auto& clip : layer.clips) {
            clip.paramBase = mintParams();
            if (clip.state == SimClipState::Connected) {
                clip.state = SimClipState::Disconnected;
            }
        }
    }
}

void SimComposition::renew() {
    // Without this, a load queued for the old composition would land in the slot at the same
    // position of the new one.
    events.clear();
    resetLayers();
}

bool SimComposition::hasClip(int layer, int clip) const {
    // The layer is checked first, because the last test indexes the vector with it.
    return layer >= 1 && layer <= layerCount() && clip >= 1 &&
           clip <= static_cast<int>(layers[static_cast<std::size_t>(layer - 1)].clips.size());
}

SimLayer* SimComposition::layer(int layer) {
    if (layer < 1 || layer > layerCount()) {
        return nullptr;
    }
    // The layers vector is sized only in the constructor, so this pointer stays good as long as
    // the composition. Pointers to clips do not: renew replaces each layer's slots.
    return &layers[static_cast<std::size_t>(layer - 1)];
}

// Searches all slots in turn. The layer number written out is 1-based, and it is left untouched
// when no clip has the id.
SimClip* SimComposition::clipById(std::int64_t id, int* layerIndex) {
    for (std::size_t l = 0; l < layers.size(); ++l) {
        for (auto& clip : layers[l].clips) {
            if (clip.id == id) {
                if (layerIndex != nullptr) {
                    *layerIndex = static_cast<int>(l) + 1;
                }
                return &clip;
            }
        }
    }
    return nullptr;
}

// Arena runs a loaded clip's transport whether or not the clip is connected.
double SimComposition::positionMs(const SimClip& clip, SimClock::time_point now) const {
    if (clip.state == SimClipState::Empty) {
        return 0.0;
    }
    // A time before the start counts as 0, and the clip loops: 12300 ms into a 5000 ms clip is
    // position 2300. The duration must not be zero, since fmod would then give NaN.
    auto elapsed = std::chrono::duration<double, std::milli>(now - clip.playStart).count();
    return std::fmod(std::max(0.0, elapsed), clip.durationMs);
}

void SimComposition::settle(SimClock::time_point now) {
    // Each event is applied with its own due time, not with now, so a late call gives the same
    // result as a prompt one. Follow-ups that are already due run in the same loop: a connect due
    // at 100 ms with a 500 ms fade queues a release for 600, which a call at 700 still applies.
    // Events with equal times run in the order they were added.
    while (!events.empty() && events.begin()->first <= now) {
        auto node = events.extract(events.begin());
        apply(node.mapped(), node.key());
    }
}

void SimComposition::release(SimLayer& layer, int clip) {
    auto& slot = layer.clips[static_cast<std::size_t>(clip)];
    // The clip may have been connected again during the fade; it then owns the layer and this
    // older release must not disconnect it.
    if (layer.active == clip || slot.state != SimClipState::Connected) {
        return;
    }
    slot.state = SimClipState::Disconnected;
}

void SimComposition::apply(const Event& event, SimClock::time_point at) {
    auto& layer = layers[static_cast<std::size_t>(event.layer)];
    // Read when the event takes effect, so a duration patched after scheduling still counts, while
    // releases already queued keep their time.
    auto fade = std::chrono::duration_cast<SimClock::duration>(
        std::chrono::duration<double>(layer.transitionSeconds));
    switch (event.kind) {
    case EventKind::Load: {
        auto& slot = layer.clips[static_cast<std::size_t>(event.clip)];
        slot.name = event.load.name;
        slot.filePath = event.load.filePath;
        slot.isSource = event.load.isSource;
        // A connected slot stays connected and shows the new content at once; only an empty one
        // changes state.
        if (slot.state == SimClipState::Empty) {
            slot.state = SimClipState::Disconnected;
        }
        slot.playStart = at;
        events.emplace(at + event.thumbnailDelay,
                       Event{EventKind::Thumbnail, event.layer, event.clip, event.load});
        break;
    }
    case EventKind::Thumbnail: {
        auto& slot = layer.clips[static_cast<std::size_t>(event.clip)];
        slot.thumbnailPng = event.load.thumbnailPng;
        slot.thumbnailUpdate = wallClockMs();
        break;
    }
    case EventKind::Connect: {
        auto& slot = layer.clips[static_cast<std::size_t>(event.clip)];
        // A connect that falls due before the slot's load is lost, and the layer keeps its current
        // clip.
        if (slot.state == SimClipState::Empty) {
            return; // nothing to show
        }
        // Remembered before active is overwritten, since the outgoing clip needs its release.
        // Until the fade ends both clips read as connected. Connecting the active clip again
        // queues no release.
        int previous = layer.active;
        slot.state = SimClipState::Connected;
        slot.playStart = at; // re-connecting restarts the transport
        slot.connectedAt = at;
        layer.active = event.clip;
        if (previous >= 0 && previous != event.clip) {
            events.emplace(at + fade, Event{EventKind::Release, event.layer, previous, {}});
        }
        break;
    }
    case EventKind::Clear:
        if (layer.active >= 0) {
            int previous = layer.active;
            // Set at once, although the clip reads connected until the fade ends; release() would
            // skip it if it still owned the layer.
            layer.active = -1;
            events.emplace(at + fade, Event{EventKind::Release, event.layer, previous, {}});
        }
        break;
    case EventKind::Release:
        release(layer, event.clip);
        break;
    }
}

// Layer and clip are 1-based here and 0-based in the event. apply indexes with them unchecked, so
// the caller has to make sure the slot exists, for instance with hasClip.
void SimComposition::scheduleLoad(int layer, int clip, SimLoad load, SimClock::time_point at,
                                  std::chrono::milliseconds thumbnailDelay) {
    events.emplace(at,
                   Event{EventKind::Load, layer - 1, clip - 1, std::move(load), thumbnailDelay});
}

void SimComposition::scheduleConnect(int layer, int clip, SimClock::time_point at) {
    events.emplace(at, Event{EventKind::Connect, layer - 1, clip - 1, {}});
}

void SimComposition::scheduleClear(int layer, SimClock::time_point at) {
    // The clip of a clear event is a filler; apply looks up the active clip itself.
    events.emplace(at, Event{EventKind::Clear, layer - 1, 0, {}});
}

json SimComposition::clipJson(const SimClip& clip, SimClock::time_point now) const {
    // Each parameter has a fixed offset from the base, so its id stays the same between answers
    // until new ids are minted.
    auto p = clip.paramBase;
    json out = {
        {"id", clip.id},
        {"name", param("ParamString", p, clip.name)},
        {"colorid", choice("ParamChoice", p + 1, "1", {"1", "2", "3", "4", "5", "6", "7", "8"})},
        {"selected", param("ParamBoolean", p + 2, false)},
        {"connected", choice("ParamState", p + 3, stateText(clip.state), CONNECTED_OPTIONS)},
        {"transporttype", choice("ParamChoice", p + 4, "Timeline", TRANSPORT_OPTIONS)},
        {"thumbnail",
         {{"size", clip.thumbnailPng.size()},
          {"last_update", clip.thumbnailUpdate},
          {"is_default", clip.state == SimClipState::Empty}}},
    };
    // An empty slot ends here, with the two sections either null or left out, as the option says.
    if (clip.state == SimClipState::Empty) {
        if (options.emptySectionsNull) {
            out["transport"] = nullptr;
            out["video"] = nullptr;
        }
        return out;
    }
    out["transport"] = {
        {"position", range(p + 5, positionMs(clip, now), 0.0, clip.durationMs)},
        {"controls",
         {{"playdirection", choice("ParamChoice", p + 6, ">", DIRECTION_OPTIONS)},
          {"speed", range(p + 7, 1.0, 0.0, 10.0)}}},
    };
    json video = {{"width", 1920},
                  {"height", 1080},
                  {"opacity", range(p + 8, 1.0, 0.0, 1.0)},
                  {"effects", json::array()}};
    // The path decides this, not isSource: without one, fileinfo is null and an empty sourceparams
    // is added.
    if (clip.filePath) {
        video["fileinfo"] = {{"path", *clip.filePath},
                             {"exists", true},
                             {"duration", durationText(clip.durationMs)},
                             {"duration_ms", clip.durationMs},
                             {"framerate", {{"num", 25}, {"denom", 1}}},
                             {"width", 1920},
                             {"height", 1080}};
    } else {
        video["fileinfo"] = nullptr;
        video["sourceparams"] = json::object();
    }
    out["video"] = std::move(video);
    return out;
}

json SimComposition::layerJson(int index, SimClock::time_point now) const {
    const auto& layer = layers[static_cast<std::size_t>(index - 1)];
    auto p = layer.paramBase;
    json clips = json::array();
    for (const auto& clip : layer.clips) {
        clips.push_back(clipJson(clip, now));
    }
    json active = nullptr;
    // A second full copy of the clip, with the same ids as in the list. During the fade after a
    // clear it is already null while the list still shows the clip connected.
    if (layer.active >= 0) {
        active = clipJson(layer.clips[static_cast<std::size_t>(layer.active)], now);
    }
    return {
        {"id", layer.id},
        {"name", param("ParamString", p, layer.name)},
        {"colorid", choice("ParamChoice", p + 1, "1", {"1", "2", "3", "4", "5", "6", "7", "8"})},
        {"selected", param("ParamBoolean", p + 2, index == 1)},
        {"bypassed", param("ParamBoolean", p + 3, layer.bypassed)},
        {"solo", param("ParamBoolean", p + 4, layer.solo)},
        {"crossfadergroup", choice("ParamChoice", p + 5, "None", {"None", "A", "B"})},
        {"master", range(p + 6, layer.master, 0.0, 1.0)},
        {"video",
         {{"width", 1920},
          {"height", 1080},
          {"opacity", range(p + 7, layer.opacity, 0.0, 1.0)},
          {"mixer", {{"Blend Mode", choice("ParamChoice", p + 8, layer.blendMode, BLEND_OPTIONS)}}},
          {"effects", json::array()}}},
        {"transition",
         {{"duration", range(p + 9, layer.transitionSeconds, 0.0, 10.0)},
          {"blend_mode", choice("ParamChoice", p + 10, "Alpha", BLEND_OPTIONS)}}},
        {"autopilot",
         {{"target",
           choice("ParamChoice", p + 11, layer.autopilotTarget, options.autopilotOptions)}}},
        {"clips", std::move(clips)},
        {"active_clip", std::move(active)},
    };
}

json SimComposition::compositionJson(SimClock::time_point now) const {
    json layerList = json::array();
    for (int i = 1; i <= layerCount(); ++i) {
        layerList.push_back(layerJson(i, now));
    }
    return {{"name", {{"valuetype", "ParamString"}, {"value", options.name}}},
            {"layers", std::move(layerList)}};
}

// Each field is checked on its own, so one bad entry does not stop the others: a master of 2 is
// stored as 1.0, while a solo of 1 is a number, not a boolean, and changes nothing. The index must
// be valid.
void SimComposition::applyLayerPatch(int index, const json& patch) {
    auto& layer = layers[static_cast<std::size_t>(index - 1)];
    if (auto v = leafValue(patch, "name"); v != nullptr && v->is_string()) {
        layer.name = v->get<std::string>();
    }
    if (auto v = leafValue(patch, "bypassed"); v != nullptr && v->is_boolean()) {
        layer.bypassed = v->get<bool>();
    }
    if (auto v = leafValue(patch, "solo"); v != nullptr && v->is_boolean()) {
        layer.solo = v->get<bool>();
    }
    setNumber(leafValue(patch, "master"), layer.master, 0.0, 1.0);
    if (auto video = section(patch, "video")) {
        setNumber(leafValue(*video, "opacity"), layer.opacity, 0.0, 1.0);
        if (auto mixer = section(*video, "mixer")) {
            setOption(leafValue(*mixer, "Blend Mode"), layer.blendMode, BLEND_OPTIONS);
        }
    }
    if (auto transition = section(patch, "transition")) {
        setNumber(leafValue(*transition, "duration"), layer.transitionSeconds, 0.0, 10.0);
    }
    if (auto autopilot = section(patch, "autopilot")) {
        setOption(leafValue(*autopilot, "target"), layer.autopilotTarget, options.autopilotOptions);
    }
}

} // namespace ambertide::detail
