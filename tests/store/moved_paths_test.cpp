// A show's data directory moved, copied or restored elsewhere: its stored absolute card and
// photo paths are found under the current folders of the same name, and nowhere else.

#include "core/ids.hpp"
#include "store/moved_paths.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"
#include "test_support.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

TEST(MovedPaths, AGonePathIsFoundOnlyInTheCurrentFolderOfTheSameName) {
    testing::TempDir dir;
    // The folders have to exist before the files below are written, since an ofstream creates a
    // file but never its directory.
    const StorageDirectories now = Storage::makeDirectories(dir.file("now")).directories();
    const std::vector<std::string> folders{now.cards, now.uploads, now.processed, now.thumbnails};
    // Each name is placed in one folder only. That is what lets the table tell a match on folder
    // and name from a match on name alone: wall.png is under cards, so a stored uploads path must
    // not reach it.
    std::ofstream(fs::path(now.cards) / "wall.png") << "png";
    std::ofstream(fs::path(now.processed) / "photo.jpg") << "jpg";
    const std::string existing = dir.write("kept.png");

    struct Case {
        const char* name;
        std::string stored;
        std::string found;
    };
    // Nothing is ever created under this folder, so every stored path that starts with it is gone
    // from its place.
    const std::string old = dir.file("old");
    // For the moved card, old/cards/wall.png is missing, its folder is named cards, and now.cards
    // holds a wall.png, so that path is returned. The uploads row gets as far as the folder but
    // finds no such file there. The parent reference needs its own row because ".." under the
    // current cards folder does exist, as a directory.
    const Case cases[] = {
        {"moved card", old + "/cards/wall.png", now.cards + "/wall.png"},
        {"moved photo", old + "/processed/photo.jpg", now.processed + "/photo.jpg"},
        {"still in place", existing, existing},
        {"another folder's name", old + "/uploads/wall.png", old + "/uploads/wall.png"},
        {"a folder outside the show", old + "/elsewhere/wall.png", old + "/elsewhere/wall.png"},
        {"gone everywhere", old + "/cards/other.png", old + "/cards/other.png"},
        {"parent reference", old + "/cards/..", old + "/cards/.."},
        {"relative", "cards/wall.png", "cards/wall.png"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path that cannot be placed comes back as it was stored, not emptied and not as an
        // error, so those rows expect their own input.
        EXPECT_EQ(resolveMovedPath(c.stored, folders), c.found);
    }
}

TEST(MovedPaths, TheStoreReadsMovedPathsAndKeepsTheRowsAsStored) {
    testing::TempDir dir;
    const StorageLayout layout = Storage::makeDirectories(dir.file("now"));
    const StorageDirectories now = layout.directories();
    const std::string old = dir.file("old");
    for (const auto& [folder, name] : {std::pair{now.cards, "w.png"},
                                       {now.cards, "s.png"},
                                       {now.uploads, "o.jpg"},
                                       {now.processed, "d.jpg"},
                                       {now.thumbnails, "t.jpg"}}) {
        std::ofstream(fs::path(folder) / name) << "x";
    }
    SQLiteStore store(layout.dbPath);
    // This store is told the current folders before it reads anything; the second store below
    // skips the call and therefore gets the raw text.
    store.setAssetFolders({now.cards, now.uploads, now.processed, now.thumbnails});

    const QueueItem item = store.createQueueItem("T1", "MOVED", std::nullopt, CardLayout::Auto);
    store.setCardPaths(item.id, {"key", old + "/cards/w.png", old + "/cards/s.png"});
    EXPECT_EQ(*store.getCardPaths(item.id),
              (CardPaths{"key", now.cards + "/w.png", now.cards + "/s.png"}));

    PhotoAsset asset;
    asset.id = newUUID();
    asset.originalFilename = "o.jpg";
    asset.storageFilename = "o.jpg";
    asset.mimeType = "image/jpeg";
    // The three paths name three different folders, so each must be matched to its own and not to
    // the first one given.
    asset.localOriginalPath = old + "/uploads/o.jpg";
    asset.localDisplayPath = old + "/processed/d.jpg";
    asset.localThumbnailPath = old + "/thumbnails/t.jpg";
    asset.createdAt = nowTimestamp();
    store.createPhotoAsset(asset);
    const PhotoAsset read = *store.getPhotoAsset(asset.id);
    EXPECT_EQ(read.localOriginalPath, now.uploads + "/o.jpg");
    EXPECT_EQ(read.localDisplayPath, now.processed + "/d.jpg");
    EXPECT_EQ(read.localThumbnailPath, now.thumbnails + "/t.jpg");
    store.close();

    // Today's builds read the rows as they were written.
    SQLiteStore plain(layout.dbPath);
    // The old prefix is still in the rows, which shows that the reads above changed only the
    // returned values.
    EXPECT_EQ(plain.getCardPaths(item.id)->wall, old + "/cards/w.png");
    EXPECT_EQ(plain.getPhotoAsset(asset.id)->localDisplayPath, old + "/processed/d.jpg");
}

} // namespace
} // namespace ambertide
