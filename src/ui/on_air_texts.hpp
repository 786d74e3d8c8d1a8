#pragma once
// The words of the ON AIR panel: how long the live message has left, what the wall shows during
// an outage, and which message comes next. Pure functions, callable from any thread.

#include "core/records.hpp"
#include "state/show_snapshot.hpp"

#include <QTimeZone>
#include <cstdint>
#include <optional>
#include <string>

namespace ambertide {

// Whole seconds as "0:14", "12:05" or, from an hour on, "1:02:09".
std::string clockText(std::int64_t seconds);
// "clears in 0:14" with time left (rounded up to the second), "clear overdue by 0:05" once the
// clear time has passed; `msLeft` is negative when overdue.
std::string clearCountdownText(std::int64_t msLeft);
// A stored timestamp as the time of day in `zone`, "14:36:05" (or "14:36" without seconds);
// empty when it cannot be read.
std::string timeOfDay(const std::string& timestamp, const QTimeZone& zone, bool seconds = true);
// During an outage (Resolume unreachable or not set up) "Wall: unknown, no contact since
// 14:36:05", or "Wall: unknown, no contact yet" without any answer so far; none while in contact.
std::optional<std::string> wallOutageText(const ServerStatus& status, const QTimeZone& zone);
// The oldest queued message of the snapshot, the one to send next; none when nothing waits.
std::optional<QueueItem> upNext(const ShowSnapshot& snapshot);

} // namespace ambertide
