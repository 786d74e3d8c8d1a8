// The built program restarted: staff phones stay signed in, and a PIN changed while it was
// stopped signs them out.
#include "http_answer.hpp"
#include "program.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"
#include "test_support.hpp"

#include <csignal>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::Answer;
using testing::LoopbackClient;
using testing::Program;
using testing::requestBytes;

// Each call opens a connection of its own, so nothing but the token in the request ties one call
// to the next.
Answer ask(std::uint16_t port, const std::string& bytes) {
    LoopbackClient client(port);
    client.send(bytes);
    return testing::readAnswer(client);
}

class ProgramSessions : public ::testing::Test {
protected:
    // The body runs after every member is initialized, so lanPort is already set although it is
    // declared below layout. The store is closed before a program opens the same database.
    ProgramSessions() : layout(Storage::makeDirectories(dir.file("show"))) {
        SQLiteStore store(layout.dbPath);
        pin = store.updateConfig({{"lanPort", lanPort}}).pin;
        store.close();
    }

    // Runs the program until the LAN answers; the caller stops it.
    Program start() {
        Program program({"--headless", "--demo", "--data-dir", dir.file("show")},
                        {"AMBERTIDE_LAN_PORT=" + std::to_string(lanPort)});
        // A failed wait is recorded without ending the test, so the caller still gets the program
        // to stop.
        EXPECT_TRUE(testing::waitFor([&] { return testing::acceptsConnections(lanPort); }))
            << program.text();
        return program;
    }
    static void stop(Program& program) {
        program.signal(SIGTERM);
        EXPECT_EQ(program.exitStatus(), 0) << program.text();
    }
    // No page has this path, so the status shows only how the token fared: 404 when it is
    // accepted, 401 when it is refused before the path matters.
    int statusWith(const std::string& token) {
        return ask(lanPort, requestBytes("GET", "/nowhere", token)).status;
    }

    // Declared before layout, whose initializer makes its directories inside it.
    testing::TempDir dir;
    StorageLayout layout;
    const std::uint16_t lanPort = testing::freeLoopbackPort();
    std::string pin;
};

TEST_F(ProgramSessions, ARestartKeepsPhonesSignedInAndANewPinSignsThemOut) {
    Program first = start();
    const Answer login =
        ask(lanPort, requestBytes("POST", "/api/v1/auth", "", R"({"pin":")" + pin + "\"}"));
    ASSERT_EQ(login.status, 200) << login.body;
    const std::string token = login.json().at("token");
    EXPECT_EQ(statusWith(token), 404);
    stop(first);

    Program second = start();
    EXPECT_EQ(statusWith(token), 404) << "signed in after the restart";
    stop(second);

    {
        SQLiteStore store(layout.dbPath);
        // The new PIN must differ from the stored one: "1234" becomes "4321", and anything else
        // becomes "1234".
        store.updateConfig({{"pin", pin == "1234" ? "4321" : "1234"}});
        store.close();
    }
    Program third = start();
    EXPECT_EQ(statusWith(token), 401) << "signed out by the PIN changed while stopped";
    stop(third);
}

} // namespace
} // namespace ambertide
