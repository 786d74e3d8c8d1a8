// Runs the built program as a user would and watches its exit status and standard error.

#include "store/storage.hpp"
#include "test_support.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: the sanitizer builds start slowly on a busy machine.
constexpr auto STARTUP = 60s;

class Program {
public:
    explicit Program(std::vector<std::string> arguments, std::vector<std::string> extraEnv = {}) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);

        arguments.insert(arguments.begin(), AMBERTIDE_BINARY);
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            std::string text = *entry;
            if (!text.starts_with("AMBERTIDE_DATA_DIR=") &&
                !text.starts_with("XCTestConfigurationFilePath=")) {
                env.push_back(text);
            }
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        // The stop signals arrive even when whoever runs the tests ignores them.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        EXPECT_EQ(
            posix_spawn(&pid, AMBERTIDE_BINARY, &actions, &attributes, argv.data(), envp.data()),
            0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output = out[0];
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(output);
    }

    // Reads output until it contains `text` or the program closes its output.
    bool waitForOutput(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + STARTUP;
        while (text_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{output, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[4096];
            ssize_t n = read(output, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            text_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // The exit status once the program has ended, with all its output read.
    int exitStatus() {
        waitForOutput(std::string(1, '\0'));
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int number) { kill(pid, number); }
    pid_t id() const { return pid; }
    const std::string& text() const { return text_; }

private:
    pid_t pid = -1;
    int output = -1;
    std::string text_;
};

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
        EXPECT_EQ(configRows(Storage::makeDirectories(root).dbPath), 25);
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
        {{}, 1, "Ambertide has no window yet. Run it with --headless"},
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
