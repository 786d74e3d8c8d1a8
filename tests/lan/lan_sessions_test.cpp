// Sessions kept in the show's database: a restart of the LAN keeps every phone signed in until
// its session ends, a new PIN still ends them, before or across a restart, and the database
// never holds a token itself.
#include "core/digest.hpp"
#include "lan_test_support.hpp"

#include <sqlite3.h>

namespace ambertide {
namespace {

using testing::LanServerTest;
using testing::STAFF_PIN;
using testing::VJ_PIN;

class SessionsTest : public LanServerTest {
protected:
    // The LAN server of a show started again on the same data directory.
    void restart() {
        if (server) {
            server->stop();
        }
        server = LANServer::create(
            show, storage, [this] { return clock.load(); },
            std::make_shared<SQLiteStore>(dir.file("sqlite/ambertide.db")));
        port = server->start(0);
    }
    int statusWith(const std::string& token) { return call("GET", "/nowhere", token).status; }
    // Every text column of the sessions table, row by row.
    std::vector<std::string> storedTexts() {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(dir.file("sqlite/ambertide.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT token_hash, role, pin_fingerprint FROM lan_sessions ORDER BY rowid", -1,
            &statement, nullptr);
        std::vector<std::string> texts;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < 3; ++column) {
                texts.emplace_back(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return texts;
    }
};

TEST_F(SessionsTest, ARestartKeepsEveryPhoneSignedInWithoutStoringATokenOrAPin) {
    const std::string staff = login();
    const std::string vj = vjLogin();
    restart();
    EXPECT_EQ(statusWith(staff), 404);
    EXPECT_EQ(call("POST", "/api/v1/operator/clear", vj).status, 200);
    EXPECT_EQ(call("POST", "/api/v1/operator/clear", staff).status, 403) << "roles are kept";

    const std::vector<std::string> texts = storedTexts();
    ASSERT_EQ(texts.size(), 6u);
    for (const std::string& text : texts) {
        for (const std::string& secret : {staff, vj, std::string(STAFF_PIN), std::string(VJ_PIN)}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
    EXPECT_EQ(texts[0], sha256Hex(staff));
    EXPECT_EQ(texts[3], sha256Hex(vj));
}

TEST_F(SessionsTest, ASessionEndsAtItsTimeAcrossARestartAndIsForgotten) {
    state->updateConfig({{"sessionDurationMinutes", 2}});
    const double start = clock.load();
    const std::string early = login();
    clock = start + 60;
    const std::string later = login();
    restart();
    clock = start + 119;
    EXPECT_EQ(statusWith(early), 404);
    clock = start + 120;
    EXPECT_EQ(statusWith(early), 401);
    EXPECT_EQ(statusWith(later), 404);
    // A minute on, the ended session is gone from the database too.
    clock = start + 181;
    EXPECT_EQ(statusWith(later), 401);
    EXPECT_TRUE(storedTexts().empty());
    // A shorter session length ends sessions already given out sooner; a longer one never
    // stretches them past their expiry.
    const std::string fresh = login();
    state->updateConfig({{"sessionDurationMinutes", 1}});
    clock = start + 181 + 60;
    EXPECT_EQ(statusWith(fresh), 401);
    const std::string next = login();
    state->updateConfig({{"sessionDurationMinutes", 10}});
    clock = clock.load() + 60;
    EXPECT_EQ(statusWith(next), 401);
}

TEST_F(SessionsTest, ANewPinEndsSessionsBeforeAndAcrossARestart) {
    struct Case {
        const char* what;
        bool restartBeforeTheChange;
        bool serverSeesTheChange; // otherwise the PIN changes while no LAN server runs
    };
    const Case cases[] = {
        {"changed while serving, then restarted", false, true},
        {"restarted, then changed", true, true},
        {"changed while the LAN was down", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state->updateConfig({{"pin", STAFF_PIN}, {"vjPin", VJ_PIN}});
        const std::string staff = login();
        const std::string vj = vjLogin();
        if (c.restartBeforeTheChange) {
            restart();
        }
        if (!c.serverSeesTheChange) {
            server->stop();
            server.reset();
        }
        state->updateConfig({{"pin", "8642"}});
        restart();
        EXPECT_EQ(statusWith(staff), 401);
        EXPECT_EQ(statusWith(vj), 404) << "the VJ PIN stayed";
    }
}

} // namespace
} // namespace ambertide
