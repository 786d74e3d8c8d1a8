/*
 * Checks the PIN login of the LAN server: which bodies it reads as a PIN, how wrong PINs lead to a
 * lockout, and how long the issued tokens stay good. Requests go over loopback HTTP to the
 * fixture's server, whose time is the fixture's clock, so the tests step through lockouts and
 * expiry without waiting. Settings are changed through the show state, or in one case written
 * straight into its database. A token is tested by asking for a path that does not exist: 404
 * means the token was accepted, 401 that it was not.
 */
#include "core/text.hpp"
#include "lan_test_support.hpp"

#include <sqlite3.h>

namespace ambertide {
namespace {

using testing::Answer;
using testing::LanServerTest;
using testing::LoopbackClient;
using testing::STAFF_PIN;

const std::string RIGHT = std::string(R"({"pin":")") + STAFF_PIN + "\"}";
const std::string WRONG = R"({"pin":"1111"})";

// There are thirteen bad payloads, more than the five wrong PINs that lock an address. If they
// were counted, the correct login at the end would get a 429 instead of a 200.
TEST_F(LanServerTest, RefusesMalformedPinPayloadsWithoutCountingThem) {
    // A PIN has to be a JSON string of exactly four ASCII digits under the lower-case key pin. In
    // the raw literals \n is a JSON escape, so that PIN has a fifth character, a line break at its
    // end. The last payload lacks its closing brace.
    const std::string payloads[] = {
        "",
        "not json",
        R"("2468")",
        R"(["2468"])",
        "{}",
        R"({"PIN":"2468"})",
        R"({"pin":2468})",
        R"({"pin":null})",
        R"({"pin":"24680"})",
        R"({"pin":"246"})",
        "{\"pin\":\"\xef\xbc\x92\xef\xbc\x94\xef\xbc\x96\xef\xbc\x98\"}",
        R"({"pin":"2468\n"})",
        R"({"pin":"2468")",
    };
    for (const std::string& payload : payloads) {
        const Answer answer = loginWith(payload);
        EXPECT_EQ(answer.status, 400) << payload;
        EXPECT_EQ(answer.error(), "Invalid PIN payload") << payload;
    }
    EXPECT_EQ(loginWith(RIGHT).status, 200);
}

TEST_F(LanServerTest, LoginIgnoresTheQueryAndIssuesAFreshTokenEachTime) {
    const Answer first = call("POST", "/api/v1/auth?from=phone", "", RIGHT);
    ASSERT_EQ(first.status, 200);
    const std::string second = login();
    const std::string token = first.json().at("token");
    // The answer holds the token and nothing else.
    EXPECT_EQ(first.json().size(), 1u);
    // The form of a random, version 4 UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_TRUE(regexMatches(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$", token))
        << token;
    EXPECT_NE(token, second);
    // Both tokens are accepted, so a later login does not end an earlier session.
    EXPECT_EQ(call("GET", "/nowhere", token).status, 404);
    EXPECT_EQ(call("GET", "/nowhere", second).status, 404);
}

TEST_F(LanServerTest, LocksAnAddressOutAfterFiveWrongPinsInARow) {
    // The fifth wrong PIN still gets a 401. The lockout shows from the next attempt on, and then
    // for the right PIN too.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const Answer answer = loginWith(WRONG);
        EXPECT_EQ(answer.status, 401) << attempt;
        EXPECT_EQ(answer.error(), "wrong-pin");
    }
    const double lockedAt = clock.load();
    struct Case {
        double after;
        const std::string* body;
        std::string wait; // empty: the login goes through to the PIN check
    };
    // The wait is 60 seconds less the time passed, rounded up: after 30.2 s, 29.8 remain and the
    // answer says 30; after 59.001 s it says 1. At exactly 60 s the login is open again. Wrong
    // PINs sent during the lockout do not lengthen it, or the last case would not get its 200.
    const Case cases[] = {
        {0, &RIGHT, "60"},    {0, &WRONG, "60"},     {0.5, &RIGHT, "60"},
        {30.2, &WRONG, "30"}, {59.001, &RIGHT, "1"}, {60, &RIGHT, ""},
    };
    for (const Case& c : cases) {
        clock = lockedAt + c.after;
        const Answer answer = loginWith(*c.body);
        if (c.wait.empty()) {
            EXPECT_EQ(answer.status, 200) << c.after;
            continue;
        }
        EXPECT_EQ(answer.status, 429) << c.after;
        EXPECT_EQ(answer.error(), "Too many wrong PINs. Try again in " + c.wait + " s.");
        EXPECT_EQ(answer.header("retry-after"), c.wait);
        EXPECT_EQ(answer.headerNames[0], "Content-Type");
        EXPECT_EQ(answer.headerNames[1], "Retry-After");
    }
}

// A wrong PIN keeps its error text and says how many tries the address has left; a correct
// PIN starts the count again, and each login counts on its own.
TEST_F(LanServerTest, AWrongPinSaysHowManyTriesAreLeft) {
    const std::string VJ = "/api/v1/operator/auth";
    const std::string STAFF = "/api/v1/auth";
    struct Case {
        const std::string* path;
        const std::string* body;
        int status;
        int triesLeft; // read only from a 401
    };
    // The order matters, as each step builds on the counts left by those before. The correct staff
    // PIN in step 3 puts the staff count back, so step 4 has 4 tries left again. The operator
    // login starts at 4 while staff stands at 4, and still has 3 left after staff is locked out.
    const Case cases[] = {
        {&STAFF, &WRONG, 401, 4}, {&STAFF, &WRONG, 401, 3}, {&STAFF, &RIGHT, 200, 0},
        {&STAFF, &WRONG, 401, 4}, {&VJ, &WRONG, 401, 4},    {&STAFF, &WRONG, 401, 3},
        {&STAFF, &WRONG, 401, 2}, {&STAFF, &WRONG, 401, 1}, {&STAFF, &WRONG, 401, 0},
        {&STAFF, &WRONG, 429, 0}, {&VJ, &WRONG, 401, 3},
    };
    int step = 0;
    for (const Case& c : cases) {
        ++step;
        const Answer answer = call("POST", *c.path, "", *c.body);
        ASSERT_EQ(answer.status, c.status) << step;
        if (c.status != 401) {
            continue;
        }
        // Compares the whole object, so a further field in the answer would fail as well.
        EXPECT_EQ(answer.json(),
                  nlohmann::json({{"error", "wrong-pin"}, {"triesLeft", c.triesLeft}}))
            << step;
    }
}

TEST_F(LanServerTest, AWrongPinAfterAnExpiredLockoutStartsANewSeries) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        loginWith(WRONG);
    }
    // Moves to the exact end of the lockout. If the old count of five survived it, the wrong PINs
    // that follow would not all get a 401.
    clock = clock.load() + 60;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_EQ(loginWith(WRONG).status, 401) << attempt;
    }
    EXPECT_EQ(loginWith(WRONG).status, 401);
    // The five wrong PINs after the lockout make a full new series, so the address is locked again
    // and even the right PIN has to wait.
    EXPECT_EQ(loginWith(RIGHT).status, 429);
}

// Two rounds of four make eight wrong PINs in all, well past the limit of five, but the login
// between them keeps the series from adding up.
TEST_F(LanServerTest, ACorrectPinClearsTheCount) {
    for (int round = 0; round < 2; ++round) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            EXPECT_EQ(loginWith(WRONG).status, 401);
        }
        EXPECT_EQ(loginWith(RIGHT).status, 200) << round;
    }
}

TEST_F(LanServerTest, PhonesBehindOneAddressShareALockout) {
    LoopbackClient first(port);
    LoopbackClient second(port);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The first connection sends three of the wrong PINs and the second two. Neither reaches
        // five alone, so the 429 below shows that the count goes by address and not by connection.
        LoopbackClient& phone = attempt % 2 == 0 ? first : second;
        phone.send(testing::requestBytes("POST", "/api/v1/auth", "", WRONG));
        ASSERT_EQ(testing::readAnswer(phone).status, 401);
    }
    second.send(testing::requestBytes("POST", "/api/v1/auth", "", RIGHT));
    EXPECT_EQ(testing::readAnswer(second).status, 429);
    // Another address keeps its own count.
    LoopbackClient other(port, true);
    other.send(testing::requestBytes("POST", "/api/v1/auth", "", RIGHT));
    EXPECT_EQ(testing::readAnswer(other).status, 200);
}

// Stores the staff PIN's row as raw text, past the settings checks, and has the show read it.
void storePinText(ShowState& state, const std::string& dbPath, const std::string& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // An UPDATE changes nothing when no row matches and still ends with SQLITE_DONE, so the pin
    // row must be in the table beforehand. Binding the text keeps its quotes as they are.
    sqlite3_prepare_v2(db, "UPDATE app_config SET value = ? WHERE key = 'pin'", -1, &statement,
                       nullptr);
    sqlite3_bind_text(statement, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // Changes a setting other than the PIN, so the text written above is not replaced by the
    // update.
    state.updateConfig({{"fadeDurationMs", 700}});
}

TEST_F(LanServerTest, AnEmptyOrMalformedStoredPinLogsNobodyIn) {
    // The column holds JSON text, so the quotes count: nothing at all, an empty string, a number
    // instead of a string, five digits, three digits, and four digits with a space after them.
    // None may match, not even the entered PIN that has the same digits.
    const std::string stored[] = {"", "\"\"", "2468", "\"24680\"", "\"246\"", "\"2468 \""};
    for (const std::string& text : stored) {
        storePinText(*state, dir.file("sqlite/ambertide.db"), text);
        for (const std::string payload : {R"({"pin":"2468"})", R"({"pin":"0000"})"}) {
            const Answer answer = loginWith(payload);
            EXPECT_EQ(answer.status, 401) << text << " " << payload;
            EXPECT_EQ(answer.error(), "wrong-pin");
        }
        // The right PIN, once it is stored again, clears the count.
        state->updateConfig({{"pin", STAFF_PIN}});
        EXPECT_EQ(loginWith(RIGHT).status, 200);
    }
}

TEST_F(LanServerTest, ATokenExpiresAfterTheSessionDuration) {
    state->updateConfig({{"sessionDurationMinutes", 2}});
    const double issuedAt = clock.load();
    const std::string token = login();
    // Two minutes are 120 seconds: the token is good at 119.9 and refused at exactly 120. The
    // clock moves only when set, so the value read before the login is also the time of issue.
    clock = issuedAt + 119.9;
    EXPECT_EQ(call("GET", "/nowhere", token).status, 404);
    clock = issuedAt + 120;
    const Answer expired = call("GET", "/nowhere", token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.error(), "wrong-token");
    EXPECT_EQ(call("GET", "/nowhere", login()).status, 404);
}

TEST_F(LanServerTest, SavingANewStaffPinRevokesEveryToken) {
    const std::string first = login();
    const std::string second = login();
    // Tokens are dropped when the PIN changes, not whenever one is saved, so writing the same PIN
    // beside another setting leaves both sessions alone.
    state->updateConfig({{"fadeDurationMs", 500}, {"pin", STAFF_PIN}});
    EXPECT_EQ(call("GET", "/nowhere", first).status, 404) << "the same PIN saved again";

    state->updateConfig({{"pin", "1357"}});
    for (const std::string& token : {first, second}) {
        EXPECT_EQ(call("GET", "/nowhere", token).status, 401);
    }
    EXPECT_EQ(loginWith(RIGHT).status, 401);
    const Answer fresh = loginWith(R"({"pin":"1357"})");
    ASSERT_EQ(fresh.status, 200);
    // Changing back does not bring the old tokens back.
    state->updateConfig({{"pin", STAFF_PIN}});
    EXPECT_EQ(call("GET", "/nowhere", first).status, 401);
    // Going back to the earlier PIN is a change like any other, so it also ends the session opened
    // with 1357.
    EXPECT_EQ(call("GET", "/nowhere", fresh.json().at("token").get<std::string>()).status, 401);
}

} // namespace
} // namespace ambertide
