#pragma once
// Crash-safe file replacement. Stateless: concurrent writes to one target each use their own
// temporary file and the last rename wins.

#include <filesystem>
#include <string_view>

namespace ambertide {

// Writes `data` beside `target` under a temporary name, then renames it onto `target`, so
// readers see the old file or the new one, never a partial one.
void writeAtomic(const std::filesystem::path& target, std::string_view data);

} // namespace ambertide
