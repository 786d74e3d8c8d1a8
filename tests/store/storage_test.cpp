/*
 * Checks on real directories how Storage lays out a show's folders and picks its support root. The
 * tests of makeDirectories each work beneath their own TempDir and inspect the returned
 * StorageLayout or the error thrown. The support root test instead changes XDG_DATA_HOME and HOME
 * for the whole process, so it saves both first and puts them back at the end.
 */
#include "store/storage.hpp"
#include "test_support.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

TEST(Storage, MakeDirectoriesIsIdempotent) {
    testing::TempDir temp;
    std::string root = temp.file("show/root");
    StorageLayout first = Storage::makeDirectories(root);
    for (const auto& dir : {first.uploadsDir, first.processedDir, first.thumbnailsDir,
                            first.cardsDir, first.sqliteDir}) {
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
        EXPECT_TRUE(fs::path(dir).is_absolute());
    }
    EXPECT_EQ(first.dbPath, (fs::path(root) / "sqlite" / "ambertide.db").string());
    // The database's directory is the user's alone, also when it was made open before.
    EXPECT_EQ(fs::status(first.sqliteDir).permissions(), fs::perms::owner_all);
    // Widens the mode from 0700 to 0777, so the last check passes only if the second
    // makeDirectories call tightens a directory that already exists.
    fs::permissions(first.sqliteDir, fs::perms::all);
    EXPECT_EQ(first.directories().cards, (fs::path(root) / "cards").string());
    EXPECT_EQ(Storage::makeDirectories(root), first);
    EXPECT_EQ(fs::status(first.sqliteDir).permissions(), fs::perms::owner_all);
}

TEST(Storage, PhotoFoldersAreTheUsersAloneAlsoWhenMadeOpenBefore) {
    testing::TempDir temp;
    const std::string root = temp.file("show");
    StorageLayout layout = Storage::makeDirectories(root);
    for (const auto& dir : {layout.uploadsDir, layout.processedDir, layout.thumbnailsDir}) {
        fs::permissions(dir, fs::perms::all);
    }
    layout = Storage::makeDirectories(root);
    for (const auto& dir : {layout.uploadsDir, layout.processedDir, layout.thumbnailsDir}) {
        EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all) << dir;
    }
}

TEST(Storage, MakeDirectoriesReportsTheFileSystemError) {
    testing::TempDir temp;
    std::string blocker = temp.file("file");
    {
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        std::fclose(f);
    }
    // A regular file stands where the root should go, so no directory can be made beneath it.
    EXPECT_THROW(Storage::makeDirectories(blocker), fs::filesystem_error);
}

TEST(Storage, SupportRootFollowsTheDesktopConventions) {
    // Copied into strings because a later setenv may invalidate what getenv returned; an unset
    // variable is kept as an empty string.
    std::string savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";

    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(Storage::supportRoot(), "/srv/data/ambertide");
    // A relative XDG_DATA_HOME is passed over in favour of .local/share under HOME.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/op", 1);
    EXPECT_EQ(Storage::supportRoot(), "/home/op/.local/share/ambertide");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(Storage::supportRoot(), (fs::temp_directory_path() / "ambertide").string());

    // EXPECT_EQ carries on after a mismatch, so this restore is still reached.
    savedData.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    savedHome.empty() ? unsetenv("HOME") : setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
} // namespace ambertide
