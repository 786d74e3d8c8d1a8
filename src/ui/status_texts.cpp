#include "ui/status_texts.hpp"

#include <type_traits>
#include <variant>

namespace ambertide {

std::string resolumeStatusText(const ServerStatus& status) {
    if (status.resolume == ResolumeState::Connecting && !status.version && !status.lastOkAt) {
        return "Resolume: not contacted yet";
    }
    std::string text = resolumeStateLine(status);
    if (status.message) {
        text += " \u2014 " + *status.message;
    }
    return text;
}

std::string resolumeStateLine(const ServerStatus& status) {
    return "Resolume: " + std::string(toText(status.resolume));
}

std::string surfaceText(const ServerStatus& status, SurfaceId surface) {
    auto found = status.surfaces.find(surface);
    if (found == status.surfaces.end()) {
        return "nothing";
    }
    return std::visit(
        [](const auto& view) -> std::string {
            using View = std::decay_t<decltype(view)>;
            if constexpr (std::is_same_v<View, SurfaceLiveView::Card>) {
                return "card";
            } else if constexpr (std::is_same_v<View, SurfaceLiveView::Other>) {
                return "other clip";
            } else if constexpr (std::is_same_v<View, SurfaceLiveView::Clear>) {
                return "clear";
            } else {
                return "nothing";
            }
        },
        found->second.value);
}

std::optional<std::string> wallLetterWarning(std::int64_t wallLetterHeight,
                                             const AppConfig& config) {
    if (wallLetterHeight <= 0 || wallLetterHeight >= config.legibleWallLetterHeight()) {
        return std::nullopt;
    }
    return "Long message: letters on the wall are " + std::to_string(wallLetterHeight) + " px tall";
}

std::optional<std::string> autoplayText(const AutoplayStatus& autoplay) {
    if (!autoplay.on) {
        return std::nullopt;
    }
    if (autoplay.stoppedBecause) {
        return "Autoplay stopped: " + *autoplay.stoppedBecause;
    }
    if (autoplay.held) {
        return "Autoplay held";
    }
    if (!autoplay.nextInMs) {
        return "Autoplay on";
    }
    const std::int64_t seconds = (*autoplay.nextInMs + 999) / 1000;
    const std::string tens = seconds % 60 < 10 ? "0" : "";
    return "Autoplay: next in " + std::to_string(seconds / 60) + ":" + tens +
           std::to_string(seconds % 60);
}

} // namespace ambertide
