// Runs the built program as a user would and watches its exit status and standard error.

#include "core/ids.hpp"
#include "program.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"
#include "test_support.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using testing::Program;

std::int64_t configRows(const std::string& dbPath) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM app_config", -1, &statement, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    std::int64_t count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return count;
}

TEST(Launch, HeadlessRunCreatesTheDatabaseAndStopsCleanlyOnEitherSignal) {
    testing::TempDir dir;
    struct Case {
        int signal;
        std::vector<std::string> arguments;
        std::vector<std::string> env;
    };
    const std::string viaOption = dir.file("by option");
    const std::string viaVariable = dir.file("by variable");
    const Case cases[] = {
        {SIGTERM, {"--headless", "--data-dir", viaOption}, {}},
        {SIGINT, {"--headless"}, {"AMBERTIDE_DATA_DIR=" + viaVariable}},
        // A second run on the same root finds everything in place.
        {SIGTERM, {"--headless", "--data-dir", viaOption}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        Program program(c.arguments, c.env);
        ASSERT_TRUE(program.waitForOutput("Press Ctrl+C to stop.")) << program.text();
        program.signal(c.signal);
        EXPECT_EQ(program.exitStatus(), 0) << program.text();
        EXPECT_EQ(program.text().find("[APP] Could not"), std::string::npos);
    }
    for (const auto& root : {viaOption, viaVariable}) {
        EXPECT_EQ(configRows(Storage::makeDirectories(root).dbPath),
                  static_cast<std::int64_t>(DEFAULTS().size()) + 1);
    }
}

// A dropped session ends the show as SIGTERM does: its shutdown runs, its private runtime
// folder goes, and an item left on air is named.
TEST(Launch, HeadlessHangUpShutsDownCleanlyAndNamesWhatItLeftOnAir) {
    testing::TempDir dir;
    struct Case {
        int signal;
        bool itemLive;
    };
    for (const Case& c : {Case{SIGHUP, false}, Case{SIGHUP, true}, Case{SIGTERM, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.itemLive ? " live" : ""));
        const std::string run = std::to_string(c.signal) + (c.itemLive ? " live" : "");
        const std::string root = dir.file("show " + run);
        const std::string scratch = dir.file("tmp " + run);
        fs::create_directories(scratch);
        std::optional<std::string> liveId;
        if (c.itemLive) {
            SQLiteStore store(Storage::makeDirectories(root).dbPath);
            const QueueItem item =
                store.createQueueItem("T1", "ON AIR", std::nullopt, CardLayout::Auto);
            store.markQueueItemLive(
                item.id, 0, 1, 1,
                formatTimestamp(std::chrono::system_clock::now() + std::chrono::hours(1)));
            liveId = item.id.substr(0, 8);
            store.close();
        }
        Program program({"--headless", "--data-dir", root},
                        {"XDG_RUNTIME_DIR=", "TMPDIR=" + scratch});
        ASSERT_TRUE(program.waitForOutput("Press Ctrl+C to stop.")) << program.text();
        program.signal(c.signal);
        EXPECT_EQ(program.exitStatus(), 0) << program.text();
        EXPECT_TRUE(fs::is_empty(scratch)) << program.text();
        const std::string left =
            liveId
                ? "[APP] Left " + *liveId + " on air; its expiry is armed again at the next start."
                : "[APP] Left ";
        EXPECT_EQ(program.text().find(left) != std::string::npos, liveId.has_value())
            << program.text();
    }
}

TEST(Launch, UnopenableDatabaseIsReportedAndFailsTheLaunch) {
    testing::TempDir dir;
    const std::string root = dir.file("root");
    const std::string dbPath = Storage::makeDirectories(root).dbPath;
    fs::create_directories(dbPath);
    Program program({"--headless", "--data-dir", root});
    EXPECT_NE(program.exitStatus(), 0);
    EXPECT_NE(program.text().find("[APP] Could not open SQLite database at " + dbPath + "\n"),
              std::string::npos)
        << program.text();
}

TEST(Launch, HelpWindowAndUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: ambertide [options]\n"},
        {{"--version"}, 0, std::string("ambertide ") + AMBERTIDE_VERSION + "\n"},
        {{"--bogus"}, 2, "ambertide: Unknown option 'bogus'."},
        {{"--data-dir=", "--headless"}, 2, "ambertide: --data-dir needs a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        Program program(c.arguments);
        EXPECT_EQ(program.exitStatus(), c.status);
        EXPECT_NE(program.text().find(c.output), std::string::npos) << program.text();
    }
}

TEST(Launch, OneShowPerDataDirectoryUntilTheHolderEnds) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    auto first =
        std::make_unique<Program>(std::vector<std::string>{"--headless", "--data-dir", root});
    ASSERT_TRUE(first->waitForOutput("Press Ctrl+C to stop.")) << first->text();

    Program second({"--headless", "--data-dir=" + root});
    EXPECT_EQ(second.exitStatus(), 1);
    EXPECT_NE(second.text().find("[APP] Another Ambertide (process " + std::to_string(first->id()) +
                                 ") is already running the show in " + root + "."),
              std::string::npos)
        << second.text();
    EXPECT_EQ(second.text().find("Press Ctrl+C"), std::string::npos) << second.text();

    // A holder that dies without shutting down leaves nothing locked.
    first->signal(SIGKILL);
    EXPECT_EQ(first->exitStatus(), 128 + SIGKILL);
    first.reset();
    Program third({"--headless", "--data-dir", root});
    ASSERT_TRUE(third.waitForOutput("Press Ctrl+C to stop.")) << third.text();
    third.signal(SIGTERM);
    EXPECT_EQ(third.exitStatus(), 0) << third.text();
}

TEST(Launch, DemoSaysWhereTheStandInListens) {
    testing::TempDir dir;
    Program program({"--headless", "--demo", "--data-dir", dir.file("demo")});
    ASSERT_TRUE(program.waitForOutput("Press Ctrl+C to stop.")) << program.text();
    EXPECT_NE(program.text().find("Demo mode: the Resolume stand-in is listening on "
                                  "http://127.0.0.1:"),
              std::string::npos)
        << program.text();
    program.signal(SIGINT);
    EXPECT_EQ(program.exitStatus(), 0) << program.text();
}

TEST(Launch, TestHostBuildsNothing) {
    testing::TempDir dir;
    const std::string root = dir.file("untouched");
    Program program({"--headless", "--data-dir", root}, {"XCTestConfigurationFilePath="});
    ASSERT_TRUE(program.waitForOutput("Ambertide test host")) << program.text();
    program.signal(SIGTERM);
    EXPECT_EQ(program.exitStatus(), 0);
    EXPECT_FALSE(fs::exists(root));
}

} // namespace
} // namespace ambertide
