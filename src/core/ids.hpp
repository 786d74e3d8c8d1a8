#pragma once
// Identifiers and timestamps shared by every record.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ambertide {

// A random version-4 UUID in lower case, from the operating system's random source.
std::string newUUID();

// `count` bytes from the operating system's random source.
std::string randomBytes(std::size_t count);

using Timestamp = std::chrono::system_clock::time_point;

// YYYY-MM-DDTHH:MM:SS.sssZ, UTC, 24 characters: text order is time order.
std::string formatTimestamp(Timestamp time);
std::string nowTimestamp();

// Parses with milliseconds first and, failing that, without.
std::optional<Timestamp> parseTimestamp(std::string_view text);

} // namespace ambertide
