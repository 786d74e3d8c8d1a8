// Runs the built program as a user would and watches its exit status and standard error.

#include "core/ids.hpp"
#include "program.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"
#include "test_support.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using testing::Program;

// Counts the stored settings through a separate read-only connection. That mode never creates a
// database, so a missing file fails the first expectation here instead of turning into an empty
// one.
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
        // The signal must wait for this line. Sent earlier, it could arrive before the program
        // handles it and end the process by default, with a status other than 0.
        ASSERT_TRUE(program.waitForOutput("Press Ctrl+C to stop.")) << program.text();
        program.signal(c.signal);
        EXPECT_EQ(program.exitStatus(), 0) << program.text();
        EXPECT_EQ(program.text().find("[APP] Could not"), std::string::npos);
    }
    for (const auto& root : {viaOption, viaVariable}) {
        // The first root was started twice and the second once, yet both must hold the same number
        // of rows: a repeated start may not add settings again.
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
        // Signal and live state together make the folder names unique, so the three cases can
        // share one temporary directory without seeing each other's database or scratch files.
        const std::string run = std::to_string(c.signal) + (c.itemLive ? " live" : "");
        const std::string root = dir.file("show " + run);
        const std::string scratch = dir.file("tmp " + run);
        fs::create_directories(scratch);
        std::optional<std::string> liveId;
        // Puts an item on air straight through the store before the program starts. Its expiry
        // lies an hour ahead, so it cannot run out during the test, and the store is closed before
        // the program opens the same database.
        if (c.itemLive) {
            SQLiteStore store(Storage::makeDirectories(root).dbPath);
            const QueueItem item =
                store.createQueueItem("T1", "ON AIR", std::nullopt, CardLayout::Auto);
            store.markQueueItemLive(
                item.id, 0, 1, 1,
                formatTimestamp(std::chrono::system_clock::now() + std::chrono::hours(1)));
            // The log names an item by the first eight characters of its id.
            liveId = item.id.substr(0, 8);
            store.close();
        }
        // With XDG_RUNTIME_DIR empty and TMPDIR set to scratch, temporary files land in a folder
        // that belongs to this case alone. Anything left there after the exit fails the emptiness
        // check below.
        Program program({"--headless", "--data-dir", root},
                        {"XDG_RUNTIME_DIR=", "TMPDIR=" + scratch});
        ASSERT_TRUE(program.waitForOutput("Press Ctrl+C to stop.")) << program.text();
        program.signal(c.signal);
        EXPECT_EQ(program.exitStatus(), 0) << program.text();
        EXPECT_TRUE(fs::is_empty(scratch)) << program.text();
        // With a live item the whole sentence is expected. Without one only its beginning is
        // searched for, so a report about any item at all would fail the case.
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
    // Creates a directory where the database file should be, so SQLite cannot open that path.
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
    // Usage mistakes end with status 2, which sets them apart from the 1 that a locked directory
    // or a taken port gives in other tests here.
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
    // Held by pointer so that this process object can be destroyed halfway through, before the
    // third program starts on the same root.
    auto first =
        std::make_unique<Program>(std::vector<std::string>{"--headless", "--data-dir", root});
    ASSERT_TRUE(first->waitForOutput("Press Ctrl+C to stop.")) << first->text();

    Program second({"--headless", "--data-dir=" + root});
    EXPECT_EQ(second.exitStatus(), 1);
    // The refused program must name the first one's process id, which shows that it read the
    // holder from the lock and did not just notice that the directory was taken.
    EXPECT_NE(second.text().find("[APP] Another Ambertide (process " + std::to_string(first->id()) +
                                 ") is already running the show in " + root + "."),
              std::string::npos)
        << second.text();
    EXPECT_EQ(second.text().find("Press Ctrl+C"), std::string::npos) << second.text();

    // A holder that dies without shutting down leaves nothing locked.
    first->signal(SIGKILL);
    // SIGKILL cannot be caught, so no shutdown code runs. The status follows the shell's
    // convention for death by signal: 128 + 9 = 137.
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

TEST(Launch, UnderAServiceManagerReportsReadinessStatusAndKeepsTheWatchdogFed) {
    testing::TempDir dir;
    const std::string address = dir.file("notify");
    // A datagram socket keeps message boundaries, so one recv returns exactly one notification.
    const int listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un target{};
    target.sun_family = AF_UNIX;
    // The target starts zeroed and the last byte is left alone, so the path stays terminated. The
    // temporary path has to fit in what remains, or the socket would not be where NOTIFY_SOCKET
    // says.
    address.copy(target.sun_path, sizeof target.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
    // Waits up to 60 seconds for one message. A timeout or an error comes back as text in
    // parentheses, which matches none of the wanted strings, so the caller needs no separate error
    // path.
    auto next = [listener]() -> std::string {
        pollfd ready{listener, POLLIN, 0};
        if (::poll(&ready, 1, 60000) != 1) {
            return "(nothing)";
        }
        char buffer[4096];
        const ssize_t got = ::recv(listener, buffer, sizeof buffer, 0);
        return got < 0 ? "(failed)" : std::string(buffer, std::size_t(got));
    };

    // Starts only after the bind above, so that even the first notification has a receiver.
    // WATCHDOG_USEC is in microseconds: 200000 is 0.2 seconds, which makes a watchdog message due
    // soon.
    Program program({"--headless", "--demo", "--data-dir", dir.file("show")},
                    {"NOTIFY_SOCKET=" + address, "WATCHDOG_USEC=200000"});
    std::vector<std::string> received;
    // Reads messages until one contains the wanted text and drops those before it. The calls below
    // therefore also check the order: a status sent before READY=1 would already be used up. The
    // bound matters because watchdog messages keep coming, and without it a missing message could
    // loop for ever.
    auto until = [&](const std::string& wanted) {
        for (int tries = 0; tries < 1000; ++tries) {
            received.push_back(next());
            if (received.back().find(wanted) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(until("READY=1")) << program.text();
    // The port is a free one here, so the status names whichever the show listens on.
    EXPECT_TRUE(until("STATUS=Resolume connected \u00b7 0 queued \u00b7 0 live \u00b7 LAN :"))
        << program.text();
    EXPECT_TRUE(until("WATCHDOG=1"));
    program.signal(SIGTERM);
    EXPECT_TRUE(until("STOPPING=1"));
    EXPECT_EQ(program.exitStatus(), 0) << program.text();
    ::close(listener);
}

TEST(Launch, UnderTheJournalLinesCarryTheirPriorityAndNoTerminalHelp) {
    testing::TempDir dir;
    const std::string journal = dir.file("journal");
    // Standard error is a file that JOURNAL_STREAM names, as systemd names its journal stream.
    const std::string script =
        "exec 2>'" + journal + "'; JOURNAL_STREAM=$(stat -c %d:%i '" + journal +
        "') exec '" AMBERTIDE_BINARY "' --headless --demo --data-dir '" + dir.file("show") + "'";
    // The redirection comes first, so the file exists when stat prints its device and inode
    // numbers. The final exec replaces the shell with the program under the same process id, so
    // the signal and the exit status below belong to the program itself.
    Program show({"-c", script}, {}, "/bin/sh");
    // Standard error goes to the file here, so the log is read from there, afresh on each call.
    auto logged = [&journal] {
        std::ifstream file(journal);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    // The usual "Press Ctrl+C" line cannot serve as the sign of readiness, since this run must not
    // print it.
    ASSERT_TRUE(testing::waitFor([&] { return logged().find("validated") != std::string::npos; },
                                 std::chrono::seconds(60)))
        << logged();
    show.signal(SIGTERM);
    EXPECT_EQ(show.exitStatus(), 0) << logged();
    const std::string text = logged();
    EXPECT_NE(text.find("<6>Phones join the show at http://"), std::string::npos) << text;
    EXPECT_NE(text.find("<6>[RESOLUME] Connected to "), std::string::npos) << text;
    EXPECT_EQ(text.find("Ctrl+C"), std::string::npos) << text;
    // No QR code: its half blocks.
    EXPECT_EQ(text.find("\u2580"), std::string::npos) << text;
    std::istringstream lines(text);
    // The journal takes a priority from each line's own prefix, so continuation lines need one as
    // well: 3 is an error, 4 a warning and 6 information.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("<3>") || line.starts_with("<4>") || line.starts_with("<6>"))
            << line;
    }
}

TEST(Launch, AStartNamesSettingsStoredPastTheChecks) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    { SQLiteStore store(Storage::makeDirectories(root).dbPath); }
    // The store in the block above has created the settings and is already closed. A bare
    // connection then changes them, so no check of the store sees the new values.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Storage::makeDirectories(root).dbPath.c_str(), &db), SQLITE_OK);
    // The values are stored as JSON. "glow" is proper text but not an allowed choice, while 12 is
    // a number where text is required, so the two settings fail for different reasons. The rows
    // must already exist, as an UPDATE that matches nothing still returns SQLITE_OK.
    EXPECT_EQ(sqlite3_exec(db,
                           "UPDATE app_config SET value = '\"glow\"' WHERE key = 'textOutline';"
                           "UPDATE app_config SET value = '12' WHERE key = 'pin';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Program show({"--headless", "--data-dir", root});
    // Invalid settings are reported but do not keep the show from starting.
    ASSERT_TRUE(show.waitForOutput("Press Ctrl+C to stop.")) << show.text();
    EXPECT_NE(show.text().find("[APP] Invalid setting textOutline: must be one of stroke, shadow, "
                               "none (stored: glow); ambertide --check-config lists them all"),
              std::string::npos)
        << show.text();
    // A PIN's stored value is never shown.
    EXPECT_NE(show.text().find("[APP] Invalid setting pin: must be text;"), std::string::npos)
        << show.text();
    show.signal(SIGTERM);
    EXPECT_EQ(show.exitStatus(), 0) << show.text();
}

TEST(Launch, HeadlessShowWhoseLanPortIsTakenNamesItAndFails) {
    testing::TempDir dir;
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // The port was left at zero, so the system picks a free one, and getsockname below tells
    // which. The socket stays open until the program has ended, which keeps the port taken
    // throughout.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t size = sizeof any;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&any), &size), 0);
    const std::string port = std::to_string(ntohs(any.sin_port));

    Program program({"--headless", "--data-dir", dir.file("show")}, {"AMBERTIDE_LAN_PORT=" + port});
    EXPECT_EQ(program.exitStatus(), 1) << program.text();
    EXPECT_NE(program.text().find("[LAN] Cannot listen on port " + port + ": "), std::string::npos)
        << program.text();
    ::close(holder);
}

TEST(Launch, ConfigCommandsReachTheRunningProgramAndLogNoPin) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    Program show({"--headless", "--data-dir", root});
    ASSERT_TRUE(show.waitForOutput("Press Ctrl+C to stop.")) << show.text();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    // The order matters: the last row reads the PIN that the first one stored. The refused width
    // comes before the accepted one and must leave the running show undisturbed.
    const Case cases[] = {
        {{"config", "set", "pin", "2468"}, 0, "pin=2468\n"},
        {{"config", "set", "wallWidth", "99999"}, 2, "wallWidth: out of range"},
        {{"config", "set", "wallWidth", "2000"}, 0, "wallWidth=2000\n"},
        {{"pins"}, 0, "Staff PIN: 2468\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--data-dir", root});
        // Each command is a process of its own, run while the show holds the directory's lock, so
        // these commands must work without acquiring it.
        Program command(arguments);
        EXPECT_EQ(command.exitStatus(), c.status) << command.text();
        EXPECT_NE(command.text().find(c.output), std::string::npos) << command.text();
    }
    // The show notices the change by itself and may log it after the command has ended, so the
    // line is waited for.
    ASSERT_TRUE(show.waitForOutput("[APP] Settings changed from the command line: wallWidth"))
        << show.text();
    EXPECT_NE(show.text().find("[APP] Settings changed from the command line: pin"),
              std::string::npos);
    // The log's lines; the join URL's port may hold the same digits.
    std::istringstream lines(show.text());
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("[")) {
            EXPECT_EQ(line.find("2468"), std::string::npos) << line;
        }
    }
    show.signal(SIGTERM);
    EXPECT_EQ(show.exitStatus(), 0) << show.text();
}

TEST(Launch, TestHostBuildsNothing) {
    testing::TempDir dir;
    const std::string root = dir.file("untouched");
    // The variable is set but empty, so its presence alone has to select this mode.
    Program program({"--headless", "--data-dir", root}, {"XCTestConfigurationFilePath="});
    ASSERT_TRUE(program.waitForOutput("Ambertide test host")) << program.text();
    program.signal(SIGTERM);
    EXPECT_EQ(program.exitStatus(), 0);
    // The data directory was named on the command line but must not exist, which shows that
    // neither a database nor a lock file was made.
    EXPECT_FALSE(fs::exists(root));
}

} // namespace
} // namespace ambertide
