// Checking the composition against the mapping, and the repairs Ambertide makes on its own.

#include "render/card_files.hpp"
#include "resolume/show_controller.hpp"

#include <algorithm>
#include <cmath>

namespace ambertide {

namespace {

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// Used only while a layer still has the name "Layer #". Renaming it keeps later validations from
// setting opacity and bypass again, so changes made to the layer afterwards stay.
nlohmann::json setUpPatch(const Surface& surface) {
    return {{"name", {{"value", surface.layerName}}},
            {"video", {{"opacity", {{"value", 1}}}}},
            {"bypassed", {{"value", false}}}};
}

} // namespace

// Tells validate whether an occupied rotating slot may be loaded over. The folder check comes
// first, so the database is asked only about files outside the cards folder.
bool ShowController::isOwnCard(const std::optional<std::string>& filePath,
                               const std::string& cardsDir) {
    if (inDir(filePath, cardsDir)) {
        return true;
    }
    // A card of this show from before its data directory was moved or restored elsewhere: its
    // name says so and one of the show's items holds its key.
    const std::string name = lastPathComponent(filePath);
    if (!isCardFileName(name)) {
        return false;
    }
    try {
        return options.db->findItemIdByCardKey(cardKeyOf(name)).has_value();
    } catch (const std::exception&) {
        // If the lookup fails, the clip counts as foreign: validate then reports it, and no card
        // is loaded over something that may belong to the operator.
        return false;
    }
}

// Joins the ids of the clear clips in the order of surfacesFor, for example "812:missing" when the
// second surface's clip can't be read. sameComposition compares by position, so this order and the
// ":" separator must stay in step with it.
std::string ShowController::readFingerprint(const AppConfig& config) {
    std::string fingerprint;
    for (const auto& surface : surfacesFor(config)) {
        auto clip =
            rest->getClip(resolumeNumber(surface.layer), resolumeNumber(surface.clearClip), 1500);
        if (!fingerprint.empty()) {
            fingerprint += ":";
        }
        fingerprint += clip ? std::to_string(clip->id) : "missing";
    }
    return fingerprint;
}

// The order of the arguments matters: "812:missing" before and "812:940" after are the same
// composition, but the reverse is a different one, because a clip that was there has gone.
bool sameComposition(const std::string& before, const std::string& after) {
    const auto parts = [](const std::string& fingerprint) {
        std::vector<std::string> clips;
        std::size_t start = 0;
        for (std::size_t end; (end = fingerprint.find(':', start)) != std::string::npos;
             start = end + 1) {
            clips.push_back(fingerprint.substr(start, end - start));
        }
        // The text after the last separator has no ":" behind it, so the loop leaves it for this
        // line. Text without a separator gives one part.
        clips.push_back(fingerprint.substr(start));
        return clips;
    };
    const auto was = parts(before);
    const auto is = parts(after);
    if (was.size() != is.size()) {
        return false;
    }
    for (std::size_t i = 0; i < was.size(); ++i) {
        // Validation may have filled a position that held no clip.
        if (was[i] != "missing" && was[i] != is[i]) {
            return false;
        }
    }
    return true;
}

// Returns the problems found, none meaning the mapping can be used. A problem that makes a
// surface's further checks pointless moves on to the next surface, so one call reports on both.
// Layer repairs are sent along the way, even if the other surface has problems.
std::vector<std::string> ShowController::validate(const AppConfig& config) {
    std::int64_t count = rotatingSlotCount(config);
    std::string cardsDir = options.getCardsDir();
    std::string clearPath = ensureClearCard(cardsDir);

    std::vector<std::string> issues;
    if (config.wallLayer == config.screenLayer) {
        issues.emplace_back("The wall and 4K surfaces must use different layers.");
    }
    // The live item's pair is reserved, so with a single pair nothing could be loaded while a
    // message is on air.
    if (count <= 1) {
        issues.emplace_back("Each surface needs at least 2 rotating slots.");
    }

    auto surfaces = surfacesFor(config);
    for (const auto& surface : surfaces) {
        std::string label = surfaceLabel(surface.id);
        std::string layerText = std::to_string(surface.layer);
        std::int64_t start = surface.startSlot;
        std::int64_t clearClip = surface.clearClip;
        // Both ends are included: start 3 with count 4 gives slots 3 to 6. A count of 0 puts last
        // before start, which leaves the range empty.
        std::int64_t last = start + count - 1;
        int layerNumber = resolumeNumber(surface.layer);

        auto layer = rest->getLayer(layerNumber, 5000);
        if (!layer) {
            issues.push_back(label + ": layer " + layerText +
                             " doesn't exist in this composition.");
            continue;
        }
        // Clip numbers start at 1; a smaller one would address no slot of the layer.
        if (start < 1 || clearClip < 1) {
            issues.push_back(label + ": " +
                             (start < 1 ? "rotating slots start at clip " + std::to_string(start)
                                        : "clear clip " + std::to_string(clearClip)) +
                             " on layer " + layerText + ", but clips are numbered from 1.");
            continue;
        }
        // The clear clip may lie beyond the rotating slots: slots 1 to 4 with clear clip 10 need
        // 10 clips. With the lower bound checked above, this keeps the indexing into layer->clips
        // below in range.
        std::int64_t needed = std::max(last, clearClip);
        auto clipCount = static_cast<std::int64_t>(layer->clips.size());
        if (clipCount < needed) {
            issues.push_back(label + ": layer " + layerText + " has " + std::to_string(clipCount) +
                             " clips but slot " + std::to_string(needed) + " is needed.");
            continue;
        }
        bool overlaps = start <= clearClip && clearClip <= last;
        if (overlaps) {
            issues.push_back(label + ": clear clip " + std::to_string(clearClip) +
                             " is inside the rotating slots " + std::to_string(start) + "-" +
                             std::to_string(last) + ".");
        }
        for (std::int64_t n = start; n <= last; ++n) {
            // Clip numbers count from 1 and the vector from 0.
            const ClipInfo& clip = layer->clips[static_cast<std::size_t>(n - 1)];
            if (clip.connected == "Empty" || isOwnCard(clip.filePath, cardsDir)) {
                continue;
            }
            std::string name = clip.name.empty() ? "something" : clip.name;
            issues.push_back(label + ": layer " + layerText + " clip " + std::to_string(n) +
                             " holds " + inQuotes(name) +
                             ", which isn't an Ambertide card. Clear it or move the slot range.");
            // One foreign clip is enough to refuse the range, so each surface reports the first
            // one only.
            break;
        }
        // A clear clip inside the rotating slots is one of them: it is not loaded or used.
        if (overlaps) {
            continue;
        }
        const ClipInfo& clear = layer->clips[static_cast<std::size_t>(clearClip - 1)];
        if (clear.connected == "Empty") {
            // A clear clip without the clear card cannot blank the surface; a lost load is
            // opened again at the next validation.
            if (!loadAndWait(layerNumber, resolumeNumber(clearClip), clearPath)) {
                issues.push_back(label + ": clear clip " + std::to_string(clearClip) +
                                 " on layer " + layerText +
                                 " didn't load the transparent clip. Trying again.");
                continue;
            }
        } else if (!samePath(clear.filePath, clearPath)) {
            issues.push_back(label + ": clear clip " + std::to_string(clearClip) + " on layer " +
                             layerText + " holds " + inQuotes(clear.name) +
                             ". It must be empty (Ambertide loads a transparent clip there).");
            continue;
        }
        // The bypass flag was read before this patch, which switches bypass off. The else keeps a
        // layer that was just repaired from being reported as bypassed.
        if (layer->name == "Layer #") {
            rest->setLayer(layerNumber, setUpPatch(surface));
            log("Set up layer " + layerText + " as " + inQuotes(surface.layerName));
        } else if (layer->bypassed) {
            issues.push_back(label + ": layer " + layerText + " is bypassed in Resolume.");
        }
        // Autopilot moves a layer on to other clips by itself, which would take a card off the
        // surface in the middle of its time.
        if (layer->autopilotTarget && *layer->autopilotTarget != "Off") {
            rest->setLayer(layerNumber, {{"autopilot", {{"target", {{"value", "Off"}}}}}});
            log("Turned off autopilot (" + inQuotes(*layer->autopilotTarget) + ") on layer " +
                layerText);
        }
        double fade = static_cast<double>(config.fadeDurationMs) / 1000.0;
        // Milliseconds become seconds, so 500 is compared as 0.5. The tolerance absorbs
        // floating-point rounding, which would otherwise cause the same duration to be written at
        // every validation.
        if (!layer->transitionSeconds || std::fabs(*layer->transitionSeconds - fade) > 0.001) {
            rest->setLayer(layerNumber, {{"transition", {{"duration", {{"value", fade}}}}}});
        }
    }
    // No clip is connected until both surfaces pass, since a clear clip that failed its checks may
    // hold something else.
    if (!issues.empty()) {
        return issues;
    }
    for (const auto& surface : surfaces) {
        int layerNumber = resolumeNumber(surface.layer);
        // Only a layer showing nothing gets its clear clip, so validating during a show doesn't
        // cut off a card that is on air.
        if (!rest->getActiveClip(layerNumber)) {
            rest->connectClip(layerNumber, resolumeNumber(surface.clearClip));
        }
    }
    return issues;
}

} // namespace ambertide
