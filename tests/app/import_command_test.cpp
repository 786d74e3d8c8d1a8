/*
 * Runs the import command on a temporary data directory, then opens that directory's database to
 * see what was really queued. The command writes to string streams, so its status and both outputs
 * can be compared directly. A single bad line is reported while the rest are queued; an unusable
 * list or a directory that is already locked gives status 1 and queues nothing.
 */
#include "app/app_coordinator.hpp"
#include "app/import_command.hpp"
#include "app/instance_lock.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sstream>

namespace ambertide {
namespace {

struct ImportRun {
    int status;
    std::string out;
    std::string err;
};

ImportRun import(const std::string& file, const std::string& root) {
    std::ostringstream out, err;
    const int status = runImportCommand(file, root, out, err);
    return {status, out.str(), err.str()};
}

std::vector<std::string> queued(const std::string& root) {
    // Takes the path from the production options, so the check reads the database the app itself
    // would use for this root.
    SQLiteStore store(AppCoordinator::productionOptions(root).dbPath);
    std::vector<std::string> texts;
    for (const QueueItem& item : store.listQueueItems(QueueOrdering::Oldest)) {
        texts.push_back(item.tableNumber + ":" + item.message);
    }
    return texts;
}

TEST(ImportCommand, QueuesTheListAndReportsEveryRefusedLine) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    const std::string list = dir.write("night.csv", "table,message\n4,Cheers!\n,nobody\n5,Salut\n");
    const ImportRun run = import(list, root);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, list + ":3: the table is empty: ,nobody\n");
    EXPECT_NE(run.out.find("Queued 2 message(s)"), std::string::npos) << run.out;
    EXPECT_EQ(queued(root), (std::vector<std::string>{"4:Cheers!", "5:Salut"}));
}

TEST(ImportCommand, QueuesNothingWhenTheListCannotBeTaken) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    // The length of 6 keeps the embedded zero bytes; without it the string would end after three.
    const std::string wide = dir.write("wide.txt", std::string("\xFF\xFEh\0i\0", 6));
    const std::string empty = dir.write("empty.txt", "\n\n");
    const std::string fine = dir.write("fine.txt", "Hello\n");
    struct Case {
        std::string file;
        std::string error; // the start of what is said
    };
    const Case cases[] = {
        {dir.file("missing.csv"), "Could not read " + dir.file("missing.csv")},
        {wide, wide + ": " + LIST_NOT_UTF8_MESSAGE},
        {empty, "Nothing to import from " + empty},
    };
    for (const Case& c : cases) {
        const ImportRun run = import(c.file, root);
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_TRUE(run.err.starts_with(c.error)) << run.err;
    }
    // A show open on the directory would never see the new rows.
    std::filesystem::create_directories(root);
    auto held = InstanceLock::acquire(root);
    ASSERT_TRUE(std::holds_alternative<InstanceLock>(held));
    const ImportRun busy = import(fine, root);
    EXPECT_EQ(busy.status, 1);
    EXPECT_NE(busy.err.find("Import the list from its window instead"), std::string::npos)
        << busy.err;
    // One check at the end is enough, as all four runs share this root.
    EXPECT_TRUE(queued(root).empty());
}

} // namespace
} // namespace ambertide
