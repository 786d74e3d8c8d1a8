// Photo files that no photo refers to (a show killed between writing a photo and storing its row)
// are removed at the next start; every photo with its row keeps its files.

#include "coordinator_fixture.hpp"
#include "fixtures.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

class OrphanPhotos : public testing::CoordinatorFixture {};

TEST_F(OrphanPhotos, AStartRemovesOnlyOldFilesWithoutAPhotoRow) {
    startShow();
    const PhotoAsset kept = coordinator->importPhoto(
        "kept.jpg", "image/jpeg", fixtures::jpegWithOrientation(fixtures::photoLike(64, 48), 0));
    const StorageDirectories folders = coordinator->storage();
    coordinator->shutdownSync();
    coordinator.reset();

    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        fs::path path;
        bool removed;
    };
    const std::vector<Case> cases{
        {fs::path(folders.uploads) / "lost-1234abcd-original.jpg", true},
        {fs::path(folders.processed) / "lost-1234abcd.jpg", true},
        {fs::path(folders.thumbnails) / "lost-1234abcd-thumb.jpg", true},
        {kept.localOriginalPath, false},
        {*kept.localDisplayPath, false},
        {*kept.localThumbnailPath, false},
    };
    for (const auto& c : cases) {
        if (!fs::exists(c.path)) {
            std::ofstream(c.path) << "photo";
        }
        fs::last_write_time(c.path, old);
    }
    const fs::path target = fs::path(dir.file("elsewhere.jpg"));
    std::ofstream(target) << "not ours";
    const fs::path link = fs::path(folders.uploads) / "linked.jpg";
    fs::create_symlink(target, link);

    startShow();
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));
}

} // namespace
} // namespace ambertide
