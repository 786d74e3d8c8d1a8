/*
 * Checks photo intake from the raw name, MIME type and bytes of an upload to the three files
 * written for it. Two tables pin how a file name is cleaned and how the stored extension is
 * chosen. The fixture tests then run whole uploads through a temporary directory, read the written
 * JPEGs back and compare sizes and sample pixels. The last test sends the same work through
 * futures, where a rejected photo surfaces as an exception from get().
 */
#include "fixtures.hpp"
#include "render/image_io_utils.hpp"
#include "render/photo_processor.hpp"
#include "render_test_support.hpp"

#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using testing::near;

TEST(SanitizeOriginalName, Table) {
    // The extension goes at the last dot, so "archive.tar.gz" leaves "archive.tar". Runs of other
    // characters collapse into one "_", outer ones are trimmed, and a name with nothing left
    // becomes "photo". The cut to 40 characters comes after the trimming: 39 b's and "_x" make 41,
    // and the cut leaves the "_" at the end.
    const std::pair<std::string, std::string> cases[] = {
        {"My Photo (1).JPG", "My_Photo_1"},
        {"Caf\xC3\xA9 au lait.png", "Cafe_au_lait"},
        {"Cafe\xCC\x81.jpg", "Cafe"},    // already decomposed
        {"\xEF\xAC\x81le.heic", "file"}, // ligature fi
        {"%%%!!.png", "photo"},
        {"", "photo"},
        {".png", "png"}, // a leading dot is a name, not an extension
        {"__a__b__.jpg", "a__b"},
        {"archive.tar.gz", "archive_tar"},
        {"../../etc/passwd", "etc_passwd"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.jpg", "photo"}, // Cyrillic only
        {std::string(60, 'a') + ".jpg", std::string(40, 'a')},
        {std::string(39, 'b') + " x.jpg", std::string(39, 'b') + "_"}, // the cut keeps "_"
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(sanitizeOriginalName(name), expected) << name;
    }
}

TEST(OriginalExtension, Table) {
    // The MIME type is matched without regard to case and wins over the name, so a JPEG called
    // "a.png" is stored as ".jpg". For an unlisted type the name's own extension is used in lower
    // case, and ".img" stands in when there is none or nothing follows the dot.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"image/jpeg", "a.png", ".jpg"},
        {"IMAGE/JPEG", "a", ".jpg"},
        {"image/png", "a", ".png"},
        {"image/webp", "a", ".webp"},
        {"image/heic", "a", ".heic"},
        {"image/HEIF", "a", ".heif"},
        {"image/tiff", "x.Tiff", ".tiff"},
        {"image/tiff", "x", ".img"},
        {"", "x.", ".img"},
    };
    for (const auto& [mime, name, expected] : cases) {
        EXPECT_EQ(originalExtension(mime, name), expected) << mime << " " << name;
    }
    // The rows above cover five known types. A type added to the map fails here until this count,
    // and with it the table, is looked at again.
    EXPECT_EQ(MIME_EXT.size(), 5u);
}

class PhotoIntake : public testing::TempDirTest {
protected:
    // The three directories are not created here, so processSync has to make them. The declared
    // size always agrees with the data.
    ProcessedUpload process(const std::string& name, const std::string& mime,
                            const std::string& data) {
        return PhotoProcessor::processSync(workDir / "uploads", workDir / "processed",
                                           workDir / "thumbnails", name, mime, data,
                                           static_cast<std::int64_t>(data.size()));
    }
    // QImage gives a null image when a file can't be read, so a missing or broken file shows up as
    // a wrong size or pixel.
    static QImage load(const std::string& path) { return QImage(QString::fromStdString(path)); }
};

TEST_F(PhotoIntake, WritesTheThreeFilesAndDescribesThem) {
    // The longer edge is held to 4096: 4000 * 4096 / 6000 is 2730.67, rounded to 2731. One flat
    // colour keeps the expected pixel the same after scaling.
    QImage photo(6000, 4000, QImage::Format_RGB32);
    photo.fill(qRgb(200, 120, 40));
    const auto data = fixtures::jpegWithOrientation(photo, 0, 70);
    const auto upload = process("My Photo (1).JPG", "Image/JPEG", data);

    // The fixed 4 and the [89ab] digit are the version and variant marks of a random (version 4)
    // UUID.
    EXPECT_THAT(upload.id, ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                                   "[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    // The first group of the id joins the cleaned name, which keeps files of equally named uploads
    // apart.
    const std::string base = "My_Photo_1-" + upload.id.substr(0, 8);
    EXPECT_EQ(upload.originalFilename, "My Photo (1).JPG");
    EXPECT_EQ(upload.storageFilename, base + ".jpg");
    // The type is reported as it was sent, though its mixed case still had to select ".jpg" above.
    EXPECT_EQ(upload.mimeType, "Image/JPEG");
    EXPECT_EQ(upload.sizeBytes, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(upload.width, 4096);
    EXPECT_EQ(upload.height, 2731);
    EXPECT_EQ(upload.localOriginalPath, (workDir / "uploads" / (base + "-original.jpg")).string());
    EXPECT_EQ(upload.localDisplayPath, (workDir / "processed" / (base + ".jpg")).string());
    EXPECT_EQ(upload.localThumbnailPath, (workDir / "thumbnails" / (base + "-thumb.jpg")).string());

    // The original is kept byte for byte; the display image and thumbnail are encoded anew, so
    // their colours are compared with a tolerance.
    EXPECT_EQ(testing::readAll(upload.localOriginalPath), data);
    const QImage display = load(upload.localDisplayPath);
    EXPECT_EQ(display.size(), QSize(4096, 2731));
    EXPECT_TRUE(near(display.pixel(100, 100), qRgb(200, 120, 40)));
    const QImage thumb = load(upload.localThumbnailPath);
    // The thumbnail is square although the photo is 3:2, so it is filled and cropped, not fitted
    // inside.
    EXPECT_EQ(thumb.size(), QSize(360, 360));

    // A second upload of the same bytes gets its own files.
    const auto again = process("My Photo (1).JPG", "image/jpeg", data);
    EXPECT_NE(again.localDisplayPath, upload.localDisplayPath);
}

TEST_F(PhotoIntake, SmallPhotoKeepsItsSize) {
    // 800 is under the 4096 limit, and a photo is never enlarged to reach it.
    const auto data = fixtures::jpegWithOrientation(fixtures::photoLike(800, 600), 0);
    const auto upload = process("small.jpg", "image/jpeg", data);
    EXPECT_EQ(upload.width, 800);
    EXPECT_EQ(upload.height, 600);
}

TEST_F(PhotoIntake, TransparencyBecomesBlack) {
    // The left half stays transparent and the right half becomes opaque white, so each half has a
    // known colour after flattening.
    QImage png(200, 100, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y) {
        for (int x = 100; x < 200; ++x) {
            png.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    }
    // The original keeps its PNG form, while the display copy is a JPEG, which has no alpha
    // channel and needs a background.
    const auto upload = process("logo.png", "image/png", fixtures::pngBytes(png));
    EXPECT_THAT(upload.localOriginalPath, ::testing::EndsWith("-original.png"));
    const QImage display = load(upload.localDisplayPath);
    EXPECT_TRUE(near(display.pixel(50, 50), qRgb(0, 0, 0)));
    EXPECT_TRUE(near(display.pixel(150, 50), qRgb(255, 255, 255)));
    const QImage thumb = load(upload.localThumbnailPath);
    // Covering 360 x 360 scales the picture by 3.6 to 720 x 360 and cuts 180 from each side.
    // Column 20 therefore comes from about column 55 of the source, in the transparent half.
    EXPECT_TRUE(near(thumb.pixel(20, 180), qRgb(0, 0, 0)));
}

TEST_F(PhotoIntake, SidewaysPhoneShotComesOutUpright) {
    // Stored 400 x 300 with orientation 6: upright it is 300 x 400, the stored bottom-left
    // (blue) quadrant at the top left.
    const auto data = fixtures::jpegWithOrientation(fixtures::quadrants(400, 300), 6);
    const auto upload = process("IMG_0001.JPG", "image/jpeg", data);
    EXPECT_EQ(upload.width, 300);
    EXPECT_EQ(upload.height, 400);
    // The points are centres of the 150 x 200 quadrants, away from the edges where JPEG blurs the
    // colours together.
    const QImage display = load(upload.localDisplayPath);
    EXPECT_TRUE(near(display.pixel(75, 100), qRgb(0, 0, 255)));
    EXPECT_TRUE(near(display.pixel(225, 100), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(display.pixel(75, 300), qRgb(255, 255, 255)));
    const QImage thumb = load(upload.localThumbnailPath);
    EXPECT_EQ(thumb.size(), QSize(360, 360));
    // 300 x 400 is scaled by 1.2 to 360 x 480 and loses 60 rows at the top and bottom, so the
    // quadrants still meet at (180, 180).
    EXPECT_TRUE(near(thumb.pixel(60, 60), qRgb(0, 0, 255)));
    EXPECT_TRUE(near(thumb.pixel(300, 300), qRgb(0, 255, 0)));
}

TEST_F(PhotoIntake, RejectsWhatIsNoUsablePhoto) {
    // Turns the outcome into text so that kind and message are compared in one step. Any other
    // exception type escapes and fails the test.
    const auto kindOf = [&](const std::string& name, const std::string& mime,
                            const std::string& data) -> std::string {
        try {
            process(name, mime, data);
        } catch (const UnsupportedImageError& error) {
            return (error.kind() == UnsupportedImageError::Kind::Heic ? "heic: " : "unreadable: ") +
                   std::string(error.what());
        }
        return "accepted";
    };
    // The bytes decide here: a JPEG name and type don't help plain text.
    EXPECT_EQ(kindOf("notes.jpg", "image/jpeg", "plain text, not a photo"),
              "unreadable: That file isn't a readable image");
    // The name alone is enough for the HEIC message, even with a JPEG type and unreadable bytes.
    EXPECT_EQ(kindOf("IMG_1.HEIC", "image/jpeg", "not really heic"),
              std::string("heic: ") + HEIC_MESSAGE);
    // Here only the content points to HEIC, through the "ftyp" box and its "mif1" brand. The
    // length of 19 is passed because the leading zero bytes would end a C string, and the literal
    // is split because "\x18f" would be read as one hex escape.
    EXPECT_EQ(kindOf("x.jpg", "image/jpeg",
                     std::string("\0\0\0\x18"
                                 "ftypmif1garbage",
                                 19)),
              std::string("heic: ") + HEIC_MESSAGE);
    // Nothing is written for a rejected photo.
    EXPECT_FALSE(fs::exists(workDir / "uploads"));
}

TEST_F(PhotoIntake, AsynchronousUploadDeliversResultAndError) {
    const auto data = fixtures::jpegWithOrientation(fixtures::photoLike(64, 48), 0);
    // Both uploads are started before either result is fetched, and they share their directories,
    // so the failing one must not disturb the other.
    auto ok = PhotoProcessor::processPhotoUpload({workDir / "u", workDir / "p", workDir / "t",
                                                  "a.jpg", "image/jpeg", data,
                                                  static_cast<std::int64_t>(data.size())});
    auto bad = PhotoProcessor::processPhotoUpload(
        {workDir / "u", workDir / "p", workDir / "t", "b.jpg", "image/jpeg", "junk", 4});
    const auto upload = ok.get();
    EXPECT_EQ(upload.width, 64);
    EXPECT_TRUE(fs::exists(upload.localThumbnailPath));
    // The error is held in the future and thrown again on the thread that calls get().
    EXPECT_THROW(bad.get(), UnsupportedImageError);
}

} // namespace
} // namespace ambertide
