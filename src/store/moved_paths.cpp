/*
 * Pairs a missing file's name with the current folder of the same name, so "/old/cards/a.png" with
 * the folder "/new/cards" becomes "/new/cards/a.png" if that is a regular file.
 */
#include "store/moved_paths.hpp"

#include <filesystem>
#include <system_error>

namespace ambertide {

namespace fs = std::filesystem;

std::string resolveMovedPath(const std::string& stored, const std::vector<std::string>& folders) {
    std::error_code error;
    const fs::path path(stored);
    // Relative paths are returned untouched. The error_code overloads keep a failing file system
    // query from throwing.
    if (stored.empty() || !path.is_absolute() || fs::exists(path, error)) {
        return stored;
    }
    const fs::path name = path.filename();
    const fs::path folderName = path.parent_path().filename();
    if (name.empty() || name == "." || name == ".." || folderName.empty()) {
        return stored;
    }
    for (const auto& folder : folders) {
        const fs::path current(folder);
        // Folders must come without a trailing slash: "/new/cards/" has an empty filename() and
        // never matches.
        if (current.filename() != folderName) {
            continue;
        }
        const fs::path candidate = current / name;
        if (fs::is_regular_file(candidate, error)) {
            return candidate.string();
        }
    }
    return stored;
}

} // namespace ambertide
