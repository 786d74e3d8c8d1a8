// The administration commands on a data directory without a running show, and the running
// show's answers to its control socket.

#include "app/admin_commands.hpp"
#include "app/control_socket.hpp"
#include "app/instance_lock.hpp"
#include "stand_in_show.hpp"
#include "state/show_state.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"
#include "test_support.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace ambertide {
namespace {

using Kind = AdminCommand::Kind;

// No lock is held and no socket answers here, so each command works on the data directory itself.
// The rows run in order on one directory, and later rows rely on what earlier ones stored.
TEST(AdminCommands, ConfigCommandsOnAStoppedShow) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    struct Case {
        AdminCommand command;
        int status;
        // Expected in standard output, else in standard error when the command fails.
        std::string text;
    };
    // lanPort shows the order at work: the first row reads the default 41238, the second stores
    // 41239, the two refused values leave it alone, and the List row near the end still prints
    // 41239. The staff PIN printed by Pins is the one set as `pin`, its leading zeros kept, while
    // List masks it. For the VJ PIN only the label is expected, as no row stores one. The flagged
    // words lose their outer spaces and the empty entry.
    const Case cases[] = {
        {{Kind::Get, "lanPort", ""}, ADMIN_OK, "lanPort=41238\n"},
        {{Kind::Set, "lanPort", "41239"}, ADMIN_OK, "lanPort=41239\n"},
        {{Kind::Get, "lanPort", ""}, ADMIN_OK, "lanPort=41239\n"},
        {{Kind::Set, "lanPort", "99999"}, ADMIN_REFUSED, "lanPort: out of range"},
        {{Kind::Set, "lanPort", "41o"}, ADMIN_REFUSED, "lanPort: must be a whole number"},
        {{Kind::Set, "textColor", "#12345"}, ADMIN_REFUSED, "Use a #RRGGBB color"},
        {{Kind::Set, "textOutline", "glow"},
         ADMIN_REFUSED,
         "textOutline: must be one of stroke, shadow, none"},
        {{Kind::Set, "vjPin", "12345"}, ADMIN_REFUSED, "PIN must be 4 digits"},
        {{Kind::Set, "resolumeHost", "10.0.0.5:8080"}, ADMIN_REFUSED, "must not include a port"},
        {{Kind::Set, "nope", "1"}, ADMIN_REFUSED, "nope: no such setting"},
        {{Kind::Get, "nope", ""}, ADMIN_REFUSED, "nope: no such setting"},
        {{Kind::Set, "cardsDir", "/tmp"}, ADMIN_REFUSED, "cardsDir: no such setting"},
        {{Kind::Set, "wallStartSlot", "-1"}, ADMIN_OK, "wallStartSlot=-1\n"},
        {{Kind::Set, "pin", "0042"}, ADMIN_OK, "pin=0042\n"},
        {{Kind::Set, "autoplay", "true"}, ADMIN_OK, "autoplay=true\n"},
        {{Kind::Set, "autoplay", "yes"}, ADMIN_REFUSED, "autoplay: must be true or false"},
        {{Kind::Set, "flaggedWords", " beer, , wine "}, ADMIN_OK, "flaggedWords=beer, wine\n"},
        {{Kind::Pins, "", ""}, ADMIN_OK, "Staff PIN: 0042\nVJ PIN: "},
        {{Kind::List, "", ""}, ADMIN_OK, "lanPort=41239\n"},
        {{Kind::List, "", ""}, ADMIN_OK, "pin=****\n"},
        {{Kind::Check, "", ""}, ADMIN_OK, "is valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.key + " " + c.command.value);
        AdminOutcome outcome = runAdminCommand(c.command, root);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        // A part of the text is enough, because List prints many settings and a row names just one
        // of them.
        const std::string& text = c.status == ADMIN_OK ? outcome.out : outcome.err;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
    // The refused values were never stored.
    SQLiteStore store(Storage::makeDirectories(root).dbPath);
    EXPECT_EQ(store.getConfig().lanPort, 41239);
    EXPECT_EQ(store.getConfig().textOutline, TextOutline::Stroke);
}

// The check has to go through all the settings: three bad values must give three messages in one
// run, not only the first.
TEST(AdminCommands, CheckConfigNamesEveryInvalidStoredValueButNoPin) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    // The directory does not exist yet, and an unused one counts as valid.
    EXPECT_EQ(runAdminCommand({Kind::Check, "", ""}, root).status, ADMIN_OK);
    { SQLiteStore store(Storage::makeDirectories(root).dbPath); }
    // Written by hand, past every check.
    sqlite3* db = nullptr;
    // The store in the block above is closed again by now; it was opened so that the database and
    // its rows exist.
    ASSERT_EQ(sqlite3_open(Storage::makeDirectories(root).dbPath.c_str(), &db), SQLITE_OK);
    // Strings are stored with their JSON quotes, numbers without. UPDATE also succeeds when it
    // matches no row, so SQLITE_OK alone does not show that the values are in; the messages
    // expected below do.
    EXPECT_EQ(sqlite3_exec(db,
                           "UPDATE app_config SET value = '99999' WHERE key = 'lanPort';"
                           "UPDATE app_config SET value = '\"glow\"' WHERE key = 'textOutline';"
                           "UPDATE app_config SET value = '\"12\"' WHERE key = 'vjPin';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    AdminOutcome outcome = runAdminCommand({Kind::Check, "", ""}, root);
    EXPECT_EQ(outcome.status, ADMIN_FAILED);
    // The first two messages end with the stored value. The PIN's has a line break right after the
    // reason, which leaves no room for one.
    for (const char* expected :
         {"Invalid setting lanPort: out of range (stored: 99999)",
          "Invalid setting textOutline: must be one of stroke, shadow, none (stored: glow)",
          "Invalid setting vjPin: PIN must be 4 digits\n"}) {
        EXPECT_NE(outcome.err.find(expected), std::string::npos) << outcome.err;
    }
    // "12" is the stored PIN, and none of the three expected messages contains these digits.
    EXPECT_EQ(outcome.err.find("12"), std::string::npos) << outcome.err;
}

// The test plays the running show: it holds the directory's lock and answers the control socket,
// so the same runAdminCommand() call has to go through the socket.
TEST(AdminCommands, ConfigCommandsReachTheRunningShow) {
    testing::TempDir dir;
    const std::string root = dir.file("show");
    auto store = std::make_shared<SQLiteStore>(Storage::makeDirectories(root).dbPath);
    auto state = std::make_shared<ShowState>(store);
    testing::StandInShow show(store, state);
    // Held to the end of the test, also after the socket is gone; the last part needs a locked
    // directory without an answer.
    auto lock = InstanceLock::acquire(root);
    ASSERT_TRUE(std::holds_alternative<InstanceLock>(lock));
    // In a unique_ptr so that it can be closed before the test ends. The handler uses `show` by
    // reference, which is declared earlier and so destroyed later.
    auto socket = std::make_unique<ControlSocket>(root, [&show](const nlohmann::json& request) {
        return answerControlRequest(show, request);
    });
    struct Case {
        AdminCommand command;
        int status;
        std::string text;
    };
    // The refused 99 comes between the set and the get, so the get also proves that 2000 survived
    // it.
    const Case cases[] = {
        {{Kind::Set, "wallWidth", "2000"}, ADMIN_OK, "wallWidth=2000\n"},
        {{Kind::Set, "wallWidth", "99"}, ADMIN_REFUSED, "wallWidth: out of range"},
        {{Kind::Set, "queueOrdering", "random"}, ADMIN_REFUSED, "queueOrdering: must be one of"},
        {{Kind::Get, "wallWidth", ""}, ADMIN_OK, "wallWidth=2000\n"},
        {{Kind::Pins, "", ""}, ADMIN_OK, "Staff PIN: " + state->config().pin + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.key + " " + c.command.value);
        AdminOutcome outcome = runAdminCommand(c.command, root);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        const std::string& text = c.status == ADMIN_OK ? outcome.out : outcome.err;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
    // The show itself took the change, as from its settings view.
    EXPECT_EQ(state->config().wallWidth, 2000);
    // A show that holds the directory but does not answer is named, and nothing is stored.
    socket.reset();
    AdminOutcome silent = runAdminCommand({Kind::Set, "wallWidth", "3000"}, root);
    EXPECT_EQ(silent.status, ADMIN_FAILED);
    EXPECT_NE(silent.err.find("does not answer"), std::string::npos) << silent.err;
    // A command that finds the lock taken must not fall back to writing the database behind the
    // show's back: 3000 is lost and 2000 stays.
    EXPECT_EQ(store->getConfig().wallWidth, 2000);
}

TEST(AdminCommands, ControlSocketIsThisUsersOnly) {
    testing::TempDir dir;
    const std::filesystem::path root = dir.file("show");
    std::filesystem::create_directories(root);
    // The handler sends the request back, so the reply shows that it arrived whole.
    ControlSocket socket(root, [](const nlohmann::json& request) {
        return nlohmann::json{{"echo", request}};
    });
    struct stat folder {};
    ASSERT_EQ(::stat((root / "control").c_str(), &folder), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds. 0700
    // lets only the owner enter the folder, 0600 below lets only the owner read and write the
    // socket.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    struct stat file {};
    ASSERT_EQ(::stat((root / "control" / "socket").c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    auto reply = ControlSocket::ask(root, {{"command", "settings"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["echo"]["command"], "settings");
    // A data directory whose path is longer than a socket address allows.
    const std::filesystem::path deep = root / std::string(120, 'd');
    // The 120 letters alone exceed the 108 bytes Linux has for a socket path, yet stay below the
    // 255 allowed for one folder name.
    std::filesystem::create_directories(deep);
    ControlSocket deepSocket(deep, [](const nlohmann::json&) { return nlohmann::json{{"ok", 1}}; });
    // Without a reply value_or() gives a JSON null, whose "ok" is not 1, so the test fails here
    // instead of reading an empty optional.
    EXPECT_EQ(ControlSocket::ask(deep, {{"command", "x"}}).value_or(nullptr)["ok"], 1);
    // Nothing was created under this name: asking there gives an empty result, not an exception.
    EXPECT_FALSE(ControlSocket::ask(dir.file("none"), {{"command", "settings"}}));
}

} // namespace
} // namespace ambertide
