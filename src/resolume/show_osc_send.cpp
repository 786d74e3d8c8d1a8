// Triggering a send through Resolume's OSC input, with REST as the way back when Arena does not
// act on the bundle.

#include "resolume/osc_bundle.hpp"
#include "resolume/show_controller.hpp"

namespace ambertide {

namespace {

// Arena acts on OSC within a frame or two; a bundle unanswered for this long went nowhere
// (the OSC input is off or listens on another port).
constexpr std::int64_t BUNDLE_ANSWER_MS = 250;

} // namespace

std::optional<ShowController::Confirmation>
ShowController::triggerByBundle(const AppConfig& config, const std::vector<Target>& targets) {
    std::vector<OscConnect> connects;
    for (const auto& target : targets) {
        connects.push_back({resolumeNumber(target.layer), resolumeNumber(target.clip)});
    }
    std::string where = config.resolumeHost + ":" + std::to_string(config.oscPort);
    if (auto failure =
            sendConnectBundle(config.resolumeHost, resolumeNumber(config.oscPort), connects)) {
        log("OSC bundle to " + where + " could not be sent (" + *failure +
            "); connecting through REST");
        return std::nullopt;
    }
    auto confirmation = confirmConnected(targets, BUNDLE_ANSWER_MS);
    for (bool confirmed : confirmation.confirmed) {
        if (!confirmed) {
            log("Resolume did not act on the OSC bundle to " + where + " within " +
                std::to_string(BUNDLE_ANSWER_MS) +
                " ms; connecting through REST (is Arena's OSC input on at that port?)");
            return std::nullopt;
        }
    }
    return confirmation;
}

} // namespace ambertide
