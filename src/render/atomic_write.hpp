#pragma once
// Crash-safe file replacement. Stateless: concurrent writes to one target each use their own
// temporary file and the last rename wins.

#include <filesystem>
#include <string_view>

namespace ambertide {

// Writes `data` beside `target` under a temporary name, syncs it, renames it onto `target` and
// syncs the directory, so readers, and the disk after a power cut, hold the old file or the new
// one, never a partial one.
void writeAtomic(const std::filesystem::path& target, std::string_view data);

} // namespace ambertide
