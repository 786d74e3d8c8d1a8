// A prepared list through the real show, and the night's export of what aired.
#include "coordinator_fixture.hpp"

#include <fstream>
#include <zip.h>

namespace ambertide::testing {
namespace {

using CoordinatorNight = CoordinatorFixture;

// Returns a set, so the order of the entries inside the archive doesn't matter to the caller. An
// archive that can't be opened records a failure and yields an empty set, so the test goes on to
// its comparison without touching the null handle.
std::set<std::string> entryNames(const std::string& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    std::set<std::string> names;
    if (archive == nullptr) {
        ADD_FAILURE() << "not a zip: " << code;
        return names;
    }
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        names.insert(zip_get_name(archive, static_cast<zip_uint64_t>(index), 0));
    }
    zip_close(archive);
    return names;
}

TEST_F(CoordinatorNight, AnImportedListQueuesRendersAndExportsWhatAired) {
    startShow();
    // The third row has no table and lands in refused, so two of the three rows go on to the
    // import.
    const MessageList list = readMessageList(
        "table,message\n4,FIRST OF THE NIGHT\n5,SECOND\n,refused\n", MessageListFormat::Csv);
    ASSERT_EQ(list.refused.size(), 1u);
    const std::vector<QueueItem> imported = coordinator->importMessages(list.messages);
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].source, MessageSource::Desk);
    EXPECT_EQ(stored(imported[1].id).tableNumber, "5");
    // The test asks for no render itself: the card keys can come only from jobs the import queued.
    for (const QueueItem& item : imported) {
        waitForJobs(item.id);
        EXPECT_TRUE(stored(item.id).cardKey) << item.message;
    }
    // Just the first item airs. The second has cards too, but the export must hold none of them,
    // hence no 002 files.
    coordinator->sendMessage(imported[0].id);
    coordinator->cancelItem(imported[0].id);

    const std::string zip = dir.file("night.zip");
    coordinator->exportNight(zip, nullptr);
    EXPECT_EQ(entryNames(zip), (std::set<std::string>{"messages.csv", "contact-sheet.pdf",
                                                      "cards/001-wall.png", "cards/001-4k.png"}));

    try {
        // Built by hand to get past readMessageList, which shows that the import checks the table
        // itself. The 7 comes back as the line number in the error.
        coordinator->importMessages({{7, "", "no table", CardLayout::Auto}});
        ADD_FAILURE() << "queued a line the desk refuses";
    } catch (const ShowError& error) {
        EXPECT_STREQ(error.what(), "Line 7: the table is empty");
    }
}

} // namespace
} // namespace ambertide::testing
