// The built program in window mode, on the offscreen platform.
#include "program.hpp"
#include "test_support.hpp"

#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
