// Photo types stay readable through a shortage of file handles when the readers were loaded at
// start. Run in a fresh child process, so that no earlier test has loaded them already.

#include "descriptor_shortage.hpp"
#include "fixtures.hpp"
#include "hostile_fixtures.hpp"
#include "render/codec_warmup.hpp"
#include "render/image_io_utils.hpp"
#include "test_support.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace ambertide {
namespace {

bool allReadable(const std::vector<std::string>& photos) {
    for (const auto& photo : photos) {
        try {
            if (readUprightSize(photo).width != 64) {
                return false;
            }
        } catch (...) {
            return false;
        }
    }
    return true;
}

// 0 when every photo reads during the shortage and after it; 2 when no shortage could be made.
[[noreturn]] void readThroughAShortage(const std::vector<std::string>& photos) {
    loadImageCodecs();
    bool during = false;
    {
        testing::DescriptorShortage shortage;
        if (!shortage.holds()) {
            std::_Exit(2);
        }
        during = allReadable(photos);
    }
    std::_Exit(during && allReadable(photos) ? 0 : 1);
}

// The photos as the parent made them, read back from files: making them with Qt in the child
// would load the very readers under test.
std::vector<std::string> photosFrom(const std::filesystem::path& folder) {
    std::vector<std::string> photos;
    for (const char* name : {"photo.jpg", "photo.webp", "photo.png"}) {
        std::ifstream in(folder / name, std::ios::binary);
        photos.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return photos;
}

TEST(CodecWarmup, PhotosStayReadableThroughAShortageOfFileHandlesAtTheFirstPhoto) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the top, finds the folder and reads the photos.
    constexpr const char* FOLDER = "AMBERTIDE_WARMUP_PHOTOS";
    std::optional<testing::TempDir> dir;
    std::vector<std::string> photos;
    if (const char* made = std::getenv(FOLDER)) {
        photos = photosFrom(made);
    } else {
        dir.emplace();
        const QImage picture = fixtures::photoLike(64, 48);
        const std::vector<std::pair<const char*, std::string>> files{
            {"photo.jpg", fixtures::jpegWithOrientation(picture, 0)},
            {"photo.webp", fixtures::lossyWebp(picture)},
            {"photo.png", fixtures::pngBytes(picture)}};
        for (const auto& [name, bytes] : files) {
            std::ofstream(dir->path() / name, std::ios::binary) << bytes;
        }
        setenv(FOLDER, dir->path().c_str(), 1);
    }
    EXPECT_EXIT(readThroughAShortage(photos), ::testing::ExitedWithCode(0), "");
    unsetenv(FOLDER);
}

} // namespace
} // namespace ambertide
