#pragma once
// The storage layout: one root directory holding uploads, their derivatives, cards and the
// database.

#include <optional>
#include <string>

namespace ambertide {

// The four file directories other components are given.
struct StorageDirectories {
    std::string uploads;
    std::string processed;
    std::string thumbnails;
    std::string cards;

    bool operator==(const StorageDirectories&) const = default;
};

struct StorageLayout {
    std::string uploadsDir;
    std::string processedDir;
    std::string thumbnailsDir;
    std::string cardsDir;
    std::string sqliteDir;
    std::string dbPath;

    StorageDirectories directories() const {
        return {uploadsDir, processedDir, thumbnailsDir, cardsDir};
    }
    bool operator==(const StorageLayout&) const = default;
};

namespace Storage {

// $XDG_DATA_HOME/ambertide, else ~/.local/share/ambertide, else inside the temporary directory.
std::string supportRoot();

// Creates the root and its subdirectories (the database's readable by this user only); fails with
// the file system's error.
StorageLayout makeDirectories(const std::optional<std::string>& root = std::nullopt);

} // namespace Storage

} // namespace ambertide
