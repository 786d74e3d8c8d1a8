/*
 * Checks the archive written after a night: a CSV of every message, the card images and photos of
 * those that aired, and a PDF contact sheet. Each test builds a NightRecord, writes the zip into a
 * temporary folder and reads it back with libzip, so the checks see what a recipient would. Files
 * are numbered by the message's place in the list, so their names match the number column of the
 * CSV. Card images must be on disk before the export, as it picks them up from the cards folder.
 */
#include "core/errors.hpp"
#include "export/night_export.hpp"
#include "render/card_files.hpp"
#include "test_support.hpp"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <zip.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

// Every entry of the archive with its bytes.
std::map<std::string, std::string> readArchive(const std::string& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    EXPECT_NE(archive, nullptr) << "zip error " << code;
    std::map<std::string, std::string> entries;
    // The expectation above does not stop the function, so this return keeps a null archive from
    // being used below.
    if (archive == nullptr) {
        return entries;
    }
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat);
        // The buffer gets the uncompressed size from the entry's record, so one read can fill it.
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        entries[stat.name] = std::move(bytes);
    }
    zip_close(archive);
    return entries;
}

void writeImage(const fs::path& path, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

std::size_t pdfPages(const std::string& pdf) {
    // The character after "Page" must not be an "s", which leaves out the /Pages node that groups
    // the pages and would add one to the count.
    const std::regex page(R"(/Type\s*/Page[^s])");
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

QueueItem item(const std::string& id, const std::string& table, const std::string& text,
               QueueItemStatus status, bool aired) {
    QueueItem made;
    made.id = id;
    made.tableNumber = table;
    made.message = text;
    made.status = status;
    made.createdAt = made.updatedAt = "2027-01-01T20:00:00.000Z";
    if (aired) {
        made.sentAt = "2027-01-01T20:01:00.000Z";
        made.updatedAt = "2027-01-01T20:04:00.000Z";
        // The key is the first letter of the id repeated 16 times, so ids must differ in that
        // letter or two items would share card files.
        made.cardKey = std::string(16, id.front());
    }
    return made;
}

class NightExport : public ::testing::Test {
protected:
    void SetUp() override {
        cards = dir.path() / "cards";
        fs::create_directories(cards);
    }
    // Cards and thumbnails on disk for the item's key.
    void drawCards(const QueueItem& aired) {
        // Takes the paths from the same cardFiles() helper the cards are named by, so the test
        // does not repeat the naming scheme. The item must have aired, since the key is
        // dereferenced unchecked.
        const CardFilesWithThumbs files = cardFiles(cards, *aired.cardKey);
        writeImage(files.files.at(SurfaceId::Wall), 350, 90);
        writeImage(files.files.at(SurfaceId::Screen), 384, 216);
        writeImage(files.wallThumb, 175, 45);
        writeImage(files.screenThumb, 192, 108);
    }
    std::string zipPath() const { return (dir.path() / "night.zip").string(); }

    // Declared before `cards`, which is a path inside it and is filled in by SetUp.
    testing::TempDir dir;
    fs::path cards;
};

TEST_F(NightExport, HoldsEveryMessageAndTheFilesOfThoseThatAired) {
    NightRecord night;
    night.cardsDir = cards.string();
    night.items = {
        item("a", "5", "Happy birthday, Ana!", QueueItemStatus::Expired, true),
        item("b", "LAN", "=HYPERLINK(\"http://x\")", QueueItemStatus::Queued, false),
        item("c", "9", "two\nlines \"quoted\"", QueueItemStatus::Canceled, true),
    };
    night.items[1].source = MessageSource::Phone;
    // Nine more, "d" to "l", bring the night to twelve messages, eleven of them aired.
    for (std::size_t count = 0; count < 9; ++count) {
        night.items.push_back(
            item(std::string(1, char('d' + count)), "T", "more", QueueItemStatus::Expired, true));
    }
    const fs::path photo = dir.path() / "guest.jpg";
    std::ofstream(photo) << "jpeg bytes";
    // Only the first message has a photo; the item holds its id and the night's photo map leads
    // from there to the file.
    night.items[0].photoAssetId = "p1";
    PhotoAsset asset;
    asset.id = "p1";
    asset.localOriginalPath = photo.string();
    night.photos["p1"] = asset;
    for (const QueueItem& each : night.items) {
        // The queued message has no card key and is skipped, while "c" keeps its key without
        // files. The export thus meets both reasons for a missing card.
        if (each.cardKey && each.id != "c") {
            drawCards(each); // the cards of "c" are gone from disk
        }
    }
    std::vector<double> progress;
    writeNightArchive(night, zipPath(), [&](double done) { progress.push_back(done); });

    const auto entries = readArchive(zipPath());
    // A PNG file starts with one byte outside ASCII and then the letters "PNG", which shows that
    // image data and not an empty entry was stored.
    EXPECT_EQ(entries.at("cards/001-wall.png").substr(1, 3), "PNG");
    EXPECT_TRUE(entries.contains("cards/001-4k.png"));
    EXPECT_EQ(entries.at("photos/001.jpg"), "jpeg bytes");
    EXPECT_FALSE(entries.contains("cards/002-wall.png")) << "never aired";
    EXPECT_FALSE(entries.contains("cards/003-wall.png")) << "files gone";
    // The last message is still 012 although 002 and 003 have no cards, so gaps do not shift the
    // numbering.
    EXPECT_TRUE(entries.contains("cards/012-4k.png"));
    // Eleven aired: two pages of eight.
    EXPECT_EQ(pdfPages(entries.at("contact-sheet.pdf")), 2u);

    const std::string csv = entries.at("messages.csv");
    const std::regex rows("\r\n");
    // Index -1 yields the pieces between the matches: the header and twelve rows. The line break
    // inside message 3 is a bare newline, so it does not add a piece.
    EXPECT_EQ(std::distance(std::sregex_token_iterator(csv.begin(), csv.end(), rows, -1),
                            std::sregex_token_iterator()),
              13);
    EXPECT_TRUE(csv.starts_with(
        "number,table,text,source,created,sent,shown until,status,files\r\n1,5,\"Happy birthday, "
        "Ana!\",desk,"));
    EXPECT_NE(csv.find(",expired,cards/001-wall.png cards/001-4k.png photos/001.jpg\r\n"),
              std::string::npos);
    // The leading apostrophe keeps a spreadsheet from running a guest's text as a formula. The
    // quotes within the text are doubled and the field is quoted because of them.
    EXPECT_NE(csv.find("\r\n2,LAN,\"'=HYPERLINK(\"\"http://x\"\")\",phone,"), std::string::npos)
        << "a formula stays text";
    EXPECT_NE(csv.find("\r\n3,9,\"two\nlines \"\"quoted\"\"\",desk,"), std::string::npos);
    EXPECT_FALSE(progress.empty());
    // The last report must be exactly 1, so a progress bar ends full.
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // The contact sheet's working file beside the archive must be gone once it has been packed.
    EXPECT_FALSE(fs::exists(zipPath() + ".sheet.pdf"));
}

TEST_F(NightExport, AnEmptyNightStillMakesASheetAndACsv) {
    // Passing no progress callback is allowed, and so is a night without messages or photos.
    writeNightArchive({{}, {}, cards.string()}, zipPath(), nullptr);
    const auto entries = readArchive(zipPath());
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("messages.csv"),
              "number,table,text,source,created,sent,shown until,status,files\r\n");
    // With nothing to place, the sheet still has one page.
    EXPECT_EQ(pdfPages(entries.at("contact-sheet.pdf")), 1u);
}

TEST_F(NightExport, AnUnwritablePlaceFailsPlainlyAndLeavesNothing) {
    const std::string missing = (dir.path() / "no-such-folder" / "night.zip").string();
    try {
        writeNightArchive({{}, {}, cards.string()}, missing, nullptr);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const ShowError& error) {
        // Only the start is compared, since the rest of the message may carry a detail that
        // depends on the system.
        EXPECT_TRUE(std::string(error.what()).starts_with(EXPORT_FAILED_MESSAGE)) << error.what();
    }
    EXPECT_FALSE(fs::exists(missing));
}

} // namespace
} // namespace ambertide
