// The stand-in's OSC input: connect presses, alone or bundled, act on the composition.

#include "resolume-sim/resolume_sim.hpp"
#include "resolume-sim/sim_composition.hpp"

#include <cstdio>

namespace ambertide {

namespace {

// The layer and clip of a "/composition/layers/L/clips/C/connect" address.
std::optional<std::pair<int, int>> connectTarget(const std::string& address) {
    int layer = 0;
    int clip = 0;
    int end = 0;
    // sscanf already returns 2 once both numbers are read, whatever follows. Only a full match
    // reaches %n and sets end, and comparing it with the length refuses extra text:
    // "/composition/layers/2/clips/5/connect" gives 37.
    if (std::sscanf(address.c_str(), "/composition/layers/%d/clips/%d/connect%n", &layer, &clip,
                    &end) == 2 &&
        static_cast<std::size_t>(end) == address.size()) {
        return std::pair(layer, clip);
    }
    return std::nullopt;
}

} // namespace

void ResolumeSim::openOscInput() {
    auto input = std::make_unique<detail::SimOscInput>(
        [this](SimOscPacket packet) { actOnOsc(std::move(packet)); });
    // A port that cannot be taken throws here, before _osc is changed.
    input->start(options.oscPort);
    _osc = std::move(input);
}

int ResolumeSim::oscPort() const {
    std::lock_guard serverLock(serverMutex);
    return _osc ? _osc->port() : 0;
}

void ResolumeSim::closeOscInput() {
    // The reset joins the receiving thread, which may be waiting for stateMutex in actOnOsc.
    // Holding that mutex here would deadlock.
    std::lock_guard serverLock(serverMutex);
    _osc.reset();
}

std::vector<SimOscPacket> ResolumeSim::oscPackets() const {
    std::lock_guard lock(stateMutex);
    return _oscPackets;
}

std::optional<std::chrono::steady_clock::time_point> ResolumeSim::connectedAt(int layer,
                                                                              int clip) const {
    std::lock_guard lock(stateMutex);
    // Applies connects that are already due, so they show in the answer.
    _composition->settle(detail::SimClock::now());
    if (!_composition->hasClip(layer, clip)) {
        return std::nullopt;
    }
    return _composition->layer(layer)->clips[static_cast<std::size_t>(clip - 1)].connectedAt;
}

void ResolumeSim::actOnOsc(SimOscPacket packet) {
    std::lock_guard lock(stateMutex);
    auto at = packet.received;
    auto* composition =
        _wrongComposition && at < _wrongUntil ? _wrongComposition.get() : _composition.get();
    // Works with the time of receipt, so all presses of a bundle fall due together, in message
    // order.
    composition->settle(at);
    for (const auto& message : packet.messages) {
        auto target = connectTarget(message.address);
        if (!target || !message.press || !composition->hasClip(target->first, target->second)) {
            continue; // Arena ignores what it has no parameter for
        }
        // Layer 0 stands for every layer.
        bool ignored =
            _connectIgnored && (_connectIgnoredLayer == 0 || _connectIgnoredLayer == target->first);
        if (!ignored) {
            composition->scheduleConnect(target->first, target->second,
                                         at + std::chrono::milliseconds(options.connectDelayMs));
        }
    }
    // Packets without effect are recorded too. The move comes last because the loop reads the
    // messages.
    _oscPackets.push_back(std::move(packet));
}

} // namespace ambertide
