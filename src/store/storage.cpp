/*
 * Works out where the show's data lives on disk and creates that folder tree. A root given by the
 * caller wins; otherwise it comes from the environment, with the temporary directory as the last
 * resort. The layout handed back holds absolute paths, so a later change of working directory does
 * not move them.
 */
#include "store/storage.hpp"

#include <cstdlib>
#include <filesystem>

namespace ambertide::Storage {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so the next fallback gets its turn.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    fs::path path(value);
    // Relative values are invalid by the XDG rules and are ignored.
    return path.is_absolute() ? std::optional<fs::path>(path) : std::nullopt;
}

} // namespace

std::string supportRoot() {
    if (auto dataHome = absoluteEnv("XDG_DATA_HOME")) {
        return (*dataHome / "ambertide").string();
    }
    if (auto home = absoluteEnv("HOME")) {
        return (*home / ".local" / "share" / "ambertide").string();
    }
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    // The error-code overload reports failure here instead of throwing, so this function still has
    // a path to return.
    if (error) {
        temp = "/tmp";
    }
    return (temp / "ambertide").string();
}

StorageLayout makeDirectories(const std::optional<std::string>& root) {
    fs::path base = fs::absolute(root ? fs::path(*root) : fs::path(supportRoot()));
    fs::create_directories(base);
    auto make = [&base](const char* name) {
        fs::path dir = base / name;
        fs::create_directories(dir);
        return dir.string();
    };
    StorageLayout layout;
    layout.uploadsDir = make("uploads");
    layout.processedDir = make("processed");
    layout.thumbnailsDir = make("thumbnails");
    layout.cardsDir = make("cards");
    layout.sqliteDir = make("sqlite");
    // The database holds the staff and VJ PINs, and the photo folders guests' photos: only this
    // user may read them.
    for (const auto& dir :
         {layout.sqliteDir, layout.uploadsDir, layout.processedDir, layout.thumbnailsDir}) {
        // Folders left from an earlier run keep their old mode through create_directories, so the
        // mode is replaced each time, not just on creation.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    }
    layout.dbPath = (fs::path(layout.sqliteDir) / "ambertide.db").string();
    return layout;
}

} // namespace ambertide::Storage
