/*
 * Checks the files of a card set in a real scratch directory, from their names to the way they
 * reach the disk. The naming tests tie the paths built from a key to the pattern that recognises
 * them. The set tests write marked PNGs and then spoil them one at a time, because a set counts as
 * present only while all four files exist and carry the current fitter version. For the clear card
 * and atomic writes, inodes and directory listings reveal rewrites and leftovers that file
 * contents would hide. Plain tables cover photo type detection.
 */
#include "core/errors.hpp"
#include "render/atomic_write.hpp"
#include "render/card_files.hpp"
#include "render/image_checks.hpp"
#include "render/png_encode.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sstream>
#include <sys/stat.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

// The process id and the test name make the directory distinct, so test processes running side by
// side do not share one.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        workDir = fs::temp_directory_path() /
                  ("ambertide-card-files-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same name may have left behind; a missing path is
        // not an error for remove_all.
        fs::remove_all(workDir);
        fs::create_directories(workDir);
    }
    void TearDown() override { fs::remove_all(workDir); }

    // Sorted because directory iteration has no fixed order. Subdirectories are listed by name but
    // not entered.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(workDir)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path workDir;
};

// Binary mode and a string of explicit length keep NUL bytes. A file that cannot be opened reads
// as empty.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(CardFileNames, SetPathsFollowTheKey) {
    const auto files = cardFiles("/data/cards", "0123456789abcdef");
    EXPECT_EQ(files.files.at(SurfaceId::Wall), "/data/cards/card-0123456789abcdef-wall.png");
    EXPECT_EQ(files.files.at(SurfaceId::Screen), "/data/cards/card-0123456789abcdef-screen.png");
    EXPECT_EQ(files.wallThumb, "/data/cards/card-0123456789abcdef-wall-thumb.png");
    EXPECT_EQ(files.screenThumb, "/data/cards/card-0123456789abcdef-screen-thumb.png");
    for (const auto& path : {files.files.at(SurfaceId::Wall), files.files.at(SurfaceId::Screen),
                             files.wallThumb, files.screenThumb}) {
        EXPECT_TRUE(isCardFileName(fs::path(path).filename().string())) << path;
    }
}

TEST(CardFileNames, PatternTable) {
    const std::pair<const char*, bool> cases[] = {
        {"card-0123456789abcdef-wall.png", true},
        {"card-0123456789abcdef-screen-thumb.png", true},
        {"card-0123456789ABCDEF-wall.png", false},  // upper-case hex
        {"card-0123456789abcde-wall.png", false},   // 15 digits
        {"card-0123456789abcdef0-wall.png", false}, // 17 digits
        {"card-0123456789abcdef-wall.PNG", false},
        {"card-0123456789abcdef-side.png", false},
        {"card-0123456789abcdef-wall.png.tmp", false},
        {"ambertide-clear.png", false},
        {"xcard-0123456789abcdef-wall.png", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(isCardFileName(name), expected) << name;
    }
}

// A small PNG, as the card encoder makes it.
std::string tinyPng() {
    // 4 by 3 pixels of 4 bytes each make 48 bytes, and a row is 4 times 4, or 16 bytes long.
    const std::vector<std::uint8_t> pixels(4 * 3 * 4, 0x80);
    return encodePng({pixels.data(), 4, 3, 16, PixelOrder::RGBA});
}

std::vector<std::string> setPaths(const CardFilesWithThumbs& files) {
    return {files.files.at(SurfaceId::Wall), files.files.at(SurfaceId::Screen), files.wallThumb,
            files.screenThumb};
}

TEST_F(TempDir, SetExistsOnlyWithAllFourFiles) {
    const auto files = cardFiles(workDir, "0123456789abcdef");
    EXPECT_FALSE(cardFilesExist(files));
    const std::vector<std::string> paths = setPaths(files);
    // At step i exactly i files have been written, so the check must still fail with none, one,
    // two and three of them. The stream is a temporary and closes before the next turn looks at
    // the file.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_FALSE(cardFilesExist(files)) << i;
        std::ofstream(paths[i]) << withFitterVersion(tinyPng());
    }
    EXPECT_TRUE(cardFilesExist(files));
    fs::remove(files.screenThumb);
    fs::create_directory(files.screenThumb); // a directory is not a card file
    EXPECT_FALSE(cardFilesExist(files));
}

// The fitter's version rides in a text chunk that PNG readers pass over; a set any of whose files
// records no version, or another one, counts as missing.
TEST_F(TempDir, SetFromAnotherFitterCountsAsMissing) {
    // Decodes to RGBA, and gives an empty vector if the header cannot be read. libpng needs the
    // version set before the first call and the format before the size is computed.
    const auto decoded = [](const std::string& bytes) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<png_byte> pixels;
        if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
            image.format = PNG_FORMAT_RGBA;
            pixels.resize(PNG_IMAGE_SIZE(image));
            png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        }
        return pixels;
    };
    const std::string png = tinyPng();
    const std::string marked = withFitterVersion(png);
    EXPECT_EQ(decoded(marked), decoded(png));
    // Two failed decodes would also compare equal, so the size shows that 4 by 3 pixels really
    // were read.
    EXPECT_EQ(decoded(marked).size(), 4u * 3 * 4);
    EXPECT_EQ(withFitterVersion("not a png"), "not a png");

    std::string older = marked;
    // The keyword has 16 characters and a NUL, 17 bytes in all. The length is passed because the
    // string would otherwise end at the NUL. Adding 17 to the match gives the first byte of the
    // version text.
    const auto version = older.find(std::string("Ambertide fitter\0", 17)) + 17;
    // Overwrites one character, which works as long as the version is a single digit.
    older[version] = static_cast<char>('0' + CARD_FITTER_VERSION - 1);
    const std::tuple<const char*, std::string, int> files[] = {
        {"no version", png, 0},
        {"this version", marked, CARD_FITTER_VERSION},
        {"the version before", older, CARD_FITTER_VERSION - 1},
    };
    for (const auto& [name, bytes, expected] : files) {
        writeAtomic(workDir / "card.png", bytes);
        EXPECT_EQ(cardFitterVersion((workDir / "card.png").string()), expected) << name;
    }
    // A missing file gives the same answer as a PNG without a version.
    EXPECT_EQ(cardFitterVersion((workDir / "missing.png").string()), 0);

    const auto set = cardFiles(workDir, "0123456789abcdef");
    for (const auto& path : setPaths(set)) {
        writeAtomic(path, marked);
    }
    EXPECT_TRUE(cardFilesExist(set));
    // Spoils one file at a time, once without a version and once with an older one, and restores
    // it before the next. This shows that each of the four files is checked on its own.
    for (const auto& path : setPaths(set)) {
        for (const auto& stale : {png, older}) {
            writeAtomic(path, stale);
            EXPECT_FALSE(cardFilesExist(set)) << path;
        }
        writeAtomic(path, marked);
    }
    EXPECT_TRUE(cardFilesExist(set));
}

TEST_F(TempDir, ClearCardIsTransparentAndWrittenOnce) {
    // Neither folder exists yet, so ensureClearCard has to create both.
    const auto cards = workDir / "nested" / "cards";
    const auto path = ensureClearCard(cards);
    EXPECT_EQ(path, (cards / "ambertide-clear.png").string());

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string bytes = slurp(path);
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 64u);
    // All four channels must be zero, not just alpha.
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](png_byte b) { return b == 0; }));

    // A second write would produce the same bytes, so the inode is compared instead of the
    // contents.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_EQ(ensureClearCard(cards), path);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // not replaced by a second write
}

TEST_F(TempDir, AtomicWriteReplacesAndLeavesNoTemporary) {
    const auto target = workDir / "file.bin";
    writeAtomic(target, "first");
    // The explicit length of 12 carries the NUL in the middle through; a plain literal would stop
    // after "second".
    writeAtomic(target, std::string("second\0bytes", 12));
    EXPECT_EQ(slurp(target), std::string("second\0bytes", 12));
    EXPECT_THAT(names(), ::testing::ElementsAre("file.bin"));
}

TEST_F(TempDir, AtomicWriteFailedRenameRemovesTemporary) {
    const auto target = workDir / "occupied";
    fs::create_directories(target / "child"); // a non-empty directory cannot be replaced
    try {
        writeAtomic(target, "data");
        FAIL() << "rename onto a non-empty directory succeeded";
    } catch (const ShowError& error) {
        EXPECT_EQ(error.kind(), ShowError::Kind::InternalError);
        EXPECT_EQ(std::string(error.what()), "Atomic rename failed for " + target.string());
    }
    // The directory itself is still in place, and the temporary file is gone although the rename
    // failed.
    EXPECT_THAT(names(), ::testing::ElementsAre("occupied"));
}

// The parent folder is not created by the write, and the error arrives as the standard library's
// type rather than as a ShowError.
TEST_F(TempDir, AtomicWriteIntoMissingDirectoryReportsFileSystemError) {
    EXPECT_THROW(writeAtomic(workDir / "missing" / "file", "data"), fs::filesystem_error);
}

TEST(HeicDetection, Table) {
    const std::string jpeg = "\xFF\xD8\xFF\xE0 JFIF data";
    const auto box = [](const char* brand) {
        // The literal is split because f is a hex digit and would otherwise be read as part of the
        // \x18 escape. The length of 8 keeps the leading NULs; with a four-letter brand the data
        // is 12 bytes long.
        return std::string("\0\0\0\x18"
                           "ftyp",
                           8) +
               brand;
    };
    struct Case {
        const char* mime;
        const char* name;
        std::string data;
        bool heic;
    };
    // The type, the file name and the leading bytes can each mark a photo as HEIC, so the positive
    // rows set just one of them. Type and extension ignore case, the brand does not, and only the
    // last extension counts.
    const Case cases[] = {
        {"image/heic", "a.jpg", jpeg, true},
        {"IMAGE/HEIF", "a.jpg", jpeg, true},
        {"image/jpeg", "IMG_0001.HEIC", jpeg, true},
        {"image/jpeg", "photo.heif", jpeg, true},
        {"image/jpeg", "photo.heic.jpg", jpeg, false},
        {"image/jpeg", "photo.jpg", box("mif1"), true},
        {"image/jpeg", "photo.jpg", box("heic"), true},
        {"image/jpeg", "photo.jpg", box("msf1"), true},
        {"image/jpeg", "photo.jpg", box("avif"), false},
        {"image/jpeg", "photo.jpg", box("mif1").substr(0, 11), false}, // 11 bytes
        {"image/jpeg", "photo.jpg", box("HEIC"), false},
        {"image/jpeg", "photo.jpg",
         std::string("\0\0\0\x18"
                     "ftyp"
                     "h\xC3\xA9i",
                     12),
         false},
        {"image/jpeg", "photo.h\xC3\x89IC", jpeg, false}, // non-ASCII letter in the name
        {"image/jpeg", "photo.jpg", jpeg, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looksLikeHeic(c.mime, c.name, c.data), c.heic) << c.mime << " " << c.name;
    }
}

// The match is exact apart from order, so adding a type to the list fails here as well as removing
// one.
TEST(AllowedMimes, AcceptsPhotoTypesOnly) {
    EXPECT_THAT(allowedMimes,
                ::testing::UnorderedElementsAre("image/jpeg", "image/png", "image/webp",
                                                "image/heic", "image/heif"));
}

} // namespace
} // namespace ambertide
