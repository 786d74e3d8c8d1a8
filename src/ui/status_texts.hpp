#pragma once
// The words the window uses for Resolume's state, each surface and each item status. Pure
// functions, callable from any thread.

#include "core/records.hpp"

#include <string>

namespace ambertide {

// "Resolume: not contacted yet" before any answer, else "Resolume: " + the state word and, when
// the status carries a message, " — " + that message.
std::string resolumeStatusText(const ServerStatus& status);
// "Resolume: " + the state word, for the sidebar header.
std::string resolumeStateLine(const ServerStatus& status);
// "card", "other clip", "clear" or "nothing".
std::string surfaceText(const ServerStatus& status, SurfaceId surface);

} // namespace ambertide
