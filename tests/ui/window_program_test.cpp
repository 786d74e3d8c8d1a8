// The built program in window mode, on the offscreen platform.
#include "program.hpp"
#include "store/sqlite_store.hpp"
#include "test_support.hpp"

#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::Program;

const std::vector<std::string> OFFSCREEN = {"QT_QPA_PLATFORM=offscreen"};

TEST(WindowProgram, RunsTheShowRaisesItForALaterStartAndShutsDownOnSigterm) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    Program window({"--data-dir", root}, OFFSCREEN);
    ASSERT_TRUE(window.waitForOutput("Ambertide is running, data in " + root + "."))
        << window.text();
    EXPECT_TRUE(fs::is_regular_file(fs::path(root) / "sqlite" / "ambertide.db"));

    Program second({"--data-dir", root}, OFFSCREEN);
    EXPECT_EQ(second.exitStatus(), 0);
    EXPECT_THAT(second.text(), HasSubstr("Ambertide is already running on this data; its window "
                                         "was brought forward."));

    window.signal(SIGTERM);
    EXPECT_EQ(window.exitStatus(), 0) << window.text();
    // The shutdown let go of the data directory: another show may take it.
    Program headless({"--headless", "--data-dir", root});
    ASSERT_TRUE(headless.waitForOutput("Press Ctrl+C to stop.")) << headless.text();
    headless.signal(SIGINT);
    EXPECT_EQ(headless.exitStatus(), 0);
}

// Under a service manager nobody is there to answer the quit question.
TEST(WindowProgram, ASigtermWithAMessageOnTheWallLeavesItThereWithoutAsking) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    fs::create_directories(fs::path(root) / "sqlite");
    std::string live;
    {
        SQLiteStore store((fs::path(root) / "sqlite" / "ambertide.db").string());
        live = store.createQueueItem("7", "STILL ON", std::nullopt, CardLayout::Auto).id;
        ASSERT_TRUE(store.markQueueItemLive(live, 0, 1, 1, "2099-01-01T00:00:00.000Z"));
    }
    std::vector<std::string> environment = OFFSCREEN;
    environment.push_back("AMBERTIDE_LAN_PORT=0");
    Program window({"--data-dir", root}, environment);
    ASSERT_TRUE(window.waitForOutput("Ambertide is running")) << window.text();
    window.signal(SIGTERM);
    EXPECT_EQ(window.exitStatus(), 0) << window.text();
    EXPECT_THAT(window.text(), HasSubstr("[APP] Left " + live.substr(0, 8) + " on air"));
}

TEST(WindowProgram, FailedLaunchShowsWhyAndExitsWithFailureOnceClosed) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    const fs::path database = fs::path(root) / "sqlite" / "ambertide.db";
    fs::create_directories(database);
    Program window({"--data-dir", root}, OFFSCREEN);
    ASSERT_TRUE(
        window.waitForOutput("[APP] Could not open SQLite database at " + database.string()))
        << window.text();
    window.signal(SIGTERM);
    EXPECT_EQ(window.exitStatus(), 1);
}

// The failure panel does not hold the data directory's window: once the cause is gone, the next
// start runs the show, and a dropped session ends it cleanly.
TEST(WindowProgram, AFailedLaunchLetsTheNextStartRunTheShow) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    const fs::path database = fs::path(root) / "sqlite" / "ambertide.db";
    fs::create_directories(database);
    Program failed({"--data-dir", root}, OFFSCREEN);
    ASSERT_TRUE(failed.waitForOutput("[APP] Could not open SQLite database")) << failed.text();
    fs::remove(database);

    Program window({"--data-dir", root}, OFFSCREEN);
    ASSERT_TRUE(window.waitForOutput("Ambertide is running, data in " + root + "."))
        << window.text();
    EXPECT_THAT(window.text(), ::testing::Not(HasSubstr("already running")));
    window.signal(SIGHUP);
    EXPECT_EQ(window.exitStatus(), 0) << window.text();
    failed.signal(SIGTERM);
    EXPECT_EQ(failed.exitStatus(), 1);
}

// When the display goes away, Qt ends the process; the show shuts down first.
TEST(WindowProgram, ALostDisplayShutsTheShowDown) {
    const fs::path xvfb = "/usr/bin/Xvfb";
    if (!fs::exists(xvfb)) {
        GTEST_SKIP() << "no Xvfb to take away";
    }
    // A display number nobody holds.
    int number = 200 + getpid() % 700;
    while (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        ++number;
    }
    const std::string display = ":" + std::to_string(number);
    Program server({display, "-nolisten", "tcp"}, {}, xvfb.string());
    ASSERT_TRUE(testing::waitFor([&] { return fs::exists("/tmp/.X11-unix/X" + display.substr(1)); },
                                 testing::STARTUP))
        << server.text();
    testing::TempDir dir;
    const std::string root = dir.file("show");
    // Qt ends the process with exit() from inside its display plugin, while the libraries it
    // loaded still hold their memory: a leak check at that exit would change the exit status.
    Program window({"--data-dir", root},
                   {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(window.waitForOutput("Ambertide is running, data in " + root + "."))
        << window.text();
    server.signal(SIGTERM);
    EXPECT_TRUE(window.waitForOutput("[APP] The display connection was lost; shutting the show "
                                     "down."))
        << window.text();
    EXPECT_EQ(window.exitStatus(), 1) << window.text();
}

TEST(WindowProgram, TestHostAndMissingDisplayBuildNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        const char* says;
        bool keepsRunning;
    };
    const Case cases[] = {
        {"test host",
         {"QT_QPA_PLATFORM=offscreen", "XCTestConfigurationFilePath=/x"},
         "Ambertide test host",
         true},
        {"no display",
         {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="},
         "Ambertide needs a display for its window. Run it with --headless",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string root = dir.file("show");
        Program window({"--data-dir", root}, c.environment);
        ASSERT_TRUE(window.waitForOutput(c.says)) << window.text();
        if (c.keepsRunning) {
            window.signal(SIGTERM);
        }
        EXPECT_EQ(window.exitStatus(), c.keepsRunning ? 0 : 1);
        EXPECT_FALSE(fs::exists(root));
    }
}

} // namespace
} // namespace ambertide
