#pragma once
// Photo files that no photo asset names: left by a show killed between writing a photo and
// storing its row. Removed at start, before any phone can deliver.

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ambertide {

// Removes the regular files directly in `folders` whose names are not in `kept` and that were
// last written before `startedAt` (a photo this process is writing now is left alone). Returns
// how many went; a file that cannot be removed is left.
std::size_t removeOrphanUploads(const std::vector<std::string>& folders,
                                const std::set<std::string>& kept,
                                std::filesystem::file_time_type startedAt);

} // namespace ambertide
