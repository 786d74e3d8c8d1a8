#pragma once
// The words the window uses for Resolume's state, each surface and each item status. Pure
// functions, callable from any thread.

#include "core/config.hpp"
#include "core/records.hpp"
#include "state/show_snapshot.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace ambertide {

// "Resolume: not contacted yet" before any answer, else "Resolume: " + the state word and, when
// the status carries a message, " — " + that message.
std::string resolumeStatusText(const ServerStatus& status);
// "Resolume: " + the state word, for the sidebar header.
std::string resolumeStateLine(const ServerStatus& status);
// "card", "other clip", "clear" or "nothing".
std::string surfaceText(const ServerStatus& status, SurfaceId surface);
// The listed message whose card the surface shows; none for anything else, or a card of a
// message no longer listed.
std::optional<QueueItem> itemOnSurface(const ShowSnapshot& snapshot, SurfaceId surface);
// The status bar's line for a surface, "Wall: " or "4K: " and surfaceText; for a card of a listed
// message, followed by " · Table 12: “" and the start of its text ("…" when cut) and "”"; for
// the 4K screen showing the wall's message, by " · same as the wall".
std::string surfaceLine(const ShowSnapshot& snapshot, SurfaceId surface);
// "Long message: letters on the wall are 58 px tall" when letters of that height come out below
// the configuration's legible height; none for legible letters or a card without text (0).
std::optional<std::string> wallLetterWarning(std::int64_t wallLetterHeight,
                                             const AppConfig& config);

// "Autoplay: next in 0:02" while one is due, "Autoplay held", "Autoplay stopped: " + the failure,
// or "Autoplay on" while it waits for the wall or the queue; none while the setting is off.
std::optional<std::string> autoplayText(const AutoplayStatus& autoplay);

} // namespace ambertide
