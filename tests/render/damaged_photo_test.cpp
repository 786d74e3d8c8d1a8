// Photos that do not decode whole (cut off, or with damaged data) are refused as unreadable and
// leave no file behind, on every decoding path; the same photos whole are taken.
#include "fixtures.hpp"
#include "hostile_fixtures.hpp"
#include "render/image_checks.hpp"
#include "render/photo_processor.hpp"
#include "render_test_support.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

std::string firstThird(const std::string& data) {
    return data.substr(0, data.size() / 3);
}

std::string withoutLast(const std::string& data, std::size_t bytes) {
    return data.substr(0, data.size() - bytes);
}

// Where a JPEG's first scan's coded data starts.
std::size_t scanData(const std::string& jpeg) {
    const auto sos = jpeg.find("\xFF\xDA");
    const auto length = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[sos + 2]) << 8 |
                                                 static_cast<unsigned char>(jpeg[sos + 3]));
    return sos + 2 + length;
}

// An end-of-image marker in the middle of the coded data, off any stuffed 0xFF byte.
std::string endMarkerInScan(const std::string& jpeg) {
    std::size_t at = (scanData(jpeg) + jpeg.size()) / 2;
    while (static_cast<unsigned char>(jpeg[at - 1]) == 0xFF) {
        ++at;
    }
    return jpeg.substr(0, at) + "\xFF\xD9" + jpeg.substr(at);
}

// The first restart marker 3 renumbered 5: the decoder finds the wrong marker and must resync.
std::string wrongRestartMarker(std::string jpeg) {
    jpeg[jpeg.find("\xFF\xD3", scanData(jpeg)) + 1] = '\xD5';
    return jpeg;
}

// One byte of the middle of the file changed: a PNG data chunk then fails its checksum.
std::string flippedMiddleByte(std::string data) {
    data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 0x5A);
    return data;
}

struct Damaged {
    const char* name;
    std::string whole;
    std::string damaged;
    const char* mime;
};

std::vector<Damaged> damagedPhotos() {
    const QImage photo = fixtures::photoLike(800, 600);
    // Odd sizes cannot go from planes to planes: they take the RGB path.
    const QImage odd = fixtures::photoLike(801, 601);
    const std::string baseline = fixtures::jpegWithOrientation(photo, 0, 90);
    const std::string progressive = fixtures::progressiveJpeg(photo);
    const std::string oddJpeg = fixtures::jpegWithOrientation(odd, 0, 90);
    const std::string restarts = fixtures::restartJpeg(photo, 1);
    const std::string cmyk = fixtures::cmykJpeg(photo);
    const std::string png = fixtures::pngBytes(photo);
    const std::string interlaced = fixtures::interlacedPng(photo);
    const std::string lossy = fixtures::lossyWebp(photo);
    const std::string lossless = fixtures::losslessWebp(photo);
    return {
        {"4:2:0 JPEG cut after a third", baseline, firstThird(baseline), "image/jpeg"},
        {"4:2:0 JPEG without its last bytes", baseline, withoutLast(baseline, 40), "image/jpeg"},
        {"4:2:0 JPEG with an end marker inside its data", baseline, endMarkerInScan(baseline),
         "image/jpeg"},
        {"4:4:4 JPEG cut after a third", fixtures::fullChromaJpeg(photo),
         firstThird(fixtures::fullChromaJpeg(photo)), "image/jpeg"},
        {"progressive JPEG cut after a third", progressive, firstThird(progressive), "image/jpeg"},
        {"progressive JPEG without its last scan's end", progressive, withoutLast(progressive, 200),
         "image/jpeg"},
        {"JPEG with restart markers, one of them wrong", restarts, wrongRestartMarker(restarts),
         "image/jpeg"},
        {"odd-sized JPEG cut after a third", oddJpeg, firstThird(oddJpeg), "image/jpeg"},
        {"odd-sized JPEG with an end marker inside its data", oddJpeg, endMarkerInScan(oddJpeg),
         "image/jpeg"},
        {"CMYK JPEG cut after a third", cmyk, firstThird(cmyk), "image/jpeg"},
        {"PNG cut after a third", png, firstThird(png), "image/png"},
        {"PNG without its end", png, withoutLast(png, 16), "image/png"},
        {"PNG with a damaged data chunk", png, flippedMiddleByte(png), "image/png"},
        {"interlaced PNG cut after a third", interlaced, firstThird(interlaced), "image/png"},
        {"lossy WebP cut after a third", lossy, firstThird(lossy), "image/webp"},
        {"lossy WebP without its last bytes", lossy, withoutLast(lossy, 40), "image/webp"},
        {"lossless WebP cut after a third", lossless, firstThird(lossless), "image/webp"},
    };
}

class DamagedPhoto : public testing::TempDirTest {
protected:
    ProcessedUpload process(const fs::path& out, const std::string& data, const char* mime) {
        return PhotoProcessor::processSync(out / "uploads", out / "processed", out / "thumbnails",
                                           "photo", mime, data,
                                           static_cast<std::int64_t>(data.size()));
    }
};

TEST_F(DamagedPhoto, RefusedAsUnreadableWithNothingStored) {
    const std::string unreadable = UnsupportedImageError::unreadable().what();
    for (const auto& photo : damagedPhotos()) {
        SCOPED_TRACE(photo.name);
        const fs::path out = workDir / photo.name;
        try {
            (void)process(out, photo.damaged, photo.mime);
            ADD_FAILURE() << "accepted";
        } catch (const UnsupportedImageError& error) {
            EXPECT_EQ(error.what(), unreadable);
        }
        EXPECT_EQ(testing::filesBelow(out), std::vector<fs::path>{});

        const auto upload = process(workDir / "whole", photo.whole, photo.mime);
        EXPECT_EQ(upload.width, photo.name[0] == 'o' ? 801 : 800);
        EXPECT_TRUE(fs::exists(upload.localDisplayPath));
    }
}

// Stray bytes between the header's segments, as some writers leave them, lose no picture data.
TEST_F(DamagedPhoto, PaddingInTheHeaderIsTaken) {
    std::string jpeg = fixtures::jpegWithOrientation(fixtures::photoLike(800, 600), 0, 90);
    jpeg.insert(jpeg.find("\xFF\xDB"), std::string(2, '\0'));
    EXPECT_EQ(process(workDir, jpeg, "image/jpeg").width, 800);
}

} // namespace
} // namespace ambertide
