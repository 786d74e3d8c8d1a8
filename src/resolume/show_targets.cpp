// Which clips a send or a show-again connects, for the surfaces it is for.

#include "resolume/show_controller.hpp"

namespace ambertide {

std::vector<ShowController::Target> ShowController::cardTargets(const AppConfig& config,
                                                                std::int64_t offset,
                                                                const SurfaceSet& surfaces) {
    std::vector<Target> targets;
    for (const auto& surface : surfacesFor(config)) {
        if (surfaces.has(surface.id)) {
            targets.push_back({surface.layer, surface.startSlot + offset});
        }
    }
    return targets;
}

} // namespace ambertide
