/*
 * Sweeps the given folders, without descending into subfolders, for old files whose names are not
 * on the kept list.
 */
#include "app/orphan_uploads.hpp"

namespace ambertide {

std::size_t removeOrphanUploads(const std::vector<std::string>& folders,
                                const std::set<std::string>& kept,
                                std::filesystem::file_time_type startedAt) {
    std::size_t removed = 0;
    for (const auto& folder : folders) {
        std::error_code error;
        // A folder that cannot be opened gives an empty range, so the others are still swept.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::error_code fileError;
            // Never followed: a link is not a photo of this show.
            if (!entry.is_regular_file(fileError) || entry.is_symlink(fileError) ||
                kept.contains(entry.path().filename().string())) {
                continue;
            }
            const auto written = entry.last_write_time(fileError);
            // A file whose time cannot be read is kept, as is one written exactly at startedAt.
            if (fileError || written >= startedAt) {
                continue;
            }
            if (std::filesystem::remove(entry.path(), fileError)) {
                ++removed;
            }
        }
    }
    return removed;
}

} // namespace ambertide
