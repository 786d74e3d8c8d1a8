// Whether the queue's live item is what the surfaces show.

#include "resolume/show_controller.hpp"

#include <variant>

namespace ambertide {

void ShowController::watchLiveItem(const std::optional<QueueItem>& live,
                                   const std::map<SurfaceId, SurfaceLiveView>& views) {
    bool shown = false;
    for (const auto& [surface, view] : views) {
        if (live && !live->carriedSurfaces().has(surface)) {
            continue; // what the other surface shows is not this item's
        }
        const auto* card = std::get_if<SurfaceLiveView::Card>(&view.value);
        shown = shown || (live && card && card->itemId == live->id);
    }
    std::optional<std::string> lost;
    const bool both = !live || live->carriedSurfaces().isBoth();
    {
        std::lock_guard guard(stateLock);
        if (!live || shown || _clearing == live->id) {
            _liveWatch = {};
            return;
        }
        if (_liveWatch.itemId != live->id) {
            _liveWatch = {live->id, 0, false};
        }
        // One poll may catch the surfaces in the middle of a change; two in a row do not.
        if (++_liveWatch.missedPolls >= 2 && !_liveWatch.reported) {
            _liveWatch.reported = true;
            lost = live->id;
        }
    }
    if (lost) {
        log("Live " + lost->substr(0, 8) +
            (both ? " is on neither surface" : " is off its surface"));
        if (options.onLiveLost) {
            options.onLiveLost(*lost);
        }
    }
}

} // namespace ambertide
