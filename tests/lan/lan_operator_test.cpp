/*
 * Drives the VJ's side of the LAN server over HTTP: the browser app's files, both logins with
 * their lockouts, the operator routes, settings, autoplay and the life of tokens. A request
 * carries the token that login or vjLogin returned; if it passes the route's checks, it reaches
 * the show or the fixture's action handler, which a test can swap with onAction. The tests move
 * the fixture's clock by hand, so lockouts and token lifetimes run out without waiting. Loops that
 * count recorded actions must empty the record between rounds.
 */
#include "core/errors.hpp"
#include "lan_test_support.hpp"
#include "web/web_assets.hpp"

#include <stdexcept>

namespace ambertide {
namespace {

using testing::Answer;
using testing::LanServerTest;
using testing::STAFF_PIN;
using testing::VJ_PIN;

// Builds a login body by plain joining, without JSON escaping, so the PIN must hold no quote or
// backslash; the digit PINs used here are fine.
std::string pinBody(const std::string& pin) {
    return R"({"pin":")" + pin + "\"}";
}

TEST_F(LanServerTest, TheBrowserAppLoadsWithoutAToken) {
    struct Case {
        std::string method;
        std::string target;
        int status;
        std::string servedPath; // empty: an error answer
        std::string error;
    };
    // Only a GET of the root or of a path below /app/ goes without a token. There a missing file
    // is a plain 404, while other targets, even "/app" without its slash, get 401 before anything
    // is looked up. The query is cut off before the match, so "/?from=qr" serves "/", and a path
    // with ".." is not resolved to the file it would point at.
    const Case cases[] = {
        {"GET", "/", 200, "/", ""},
        {"GET", "/?from=qr", 200, "/", ""},
        {"GET", "/app/main.js", 200, "/app/main.js", ""},
        {"GET", "/app/style.css", 200, "/app/style.css", ""},
        {"GET", "/app/missing.js", 404, "", "Not found"},
        {"GET", "/app/../index.html", 404, "", "Not found"},
        {"GET", "/app", 401, "", "wrong-token"},
        {"GET", "/index.html", 401, "", "wrong-token"},
        {"POST", "/", 401, "", "wrong-token"},
        {"POST", "/app/main.js", 401, "", "wrong-token"},
    };
    for (const Case& c : cases) {
        const Answer answer = call(c.method, c.target);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
        if (c.servedPath.empty()) {
            EXPECT_EQ(answer.error(), c.error) << c.target;
            continue;
        }
        // The answer is compared with the asset the lookup returns, so the test holds when the
        // app's files change. The ASSERT below ends the test on a null pointer before it is read.
        const WebAsset* asset = findWebAsset(c.servedPath);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(answer.body, asset->bytes) << c.target;
        EXPECT_EQ(answer.header("content-type"), asset->contentType) << c.target;
        EXPECT_EQ(answer.header("content-security-policy"), WEB_CONTENT_SECURITY_POLICY);
        EXPECT_EQ(answer.header("x-content-type-options"), "nosniff");
    }
}

TEST_F(LanServerTest, EachLoginTakesOnlyItsOwnPin) {
    struct Case {
        std::string path;
        std::string body;
        int status;
        std::string error;
    };
    // A PIN sent as a number is a malformed payload, 400, not a wrong PIN. Each login path gets
    // just one wrong PIN in this table, below the five that lock an address out, so the right PINs
    // still pass.
    const Case cases[] = {
        {"/api/v1/operator/auth", pinBody(VJ_PIN), 200, ""},
        {"/api/v1/operator/auth", pinBody(STAFF_PIN), 401, "wrong-pin"},
        {"/api/v1/auth", pinBody(VJ_PIN), 401, "wrong-pin"},
        {"/api/v1/auth", pinBody(STAFF_PIN), 200, ""},
        {"/api/v1/operator/auth", R"({"pin":1357})", 400, "Invalid PIN payload"},
        {"/api/v1/operator/auth?from=tablet", pinBody(VJ_PIN), 200, ""},
    };
    for (const Case& c : cases) {
        const Answer answer = call("POST", c.path, "", c.body);
        EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body;
        EXPECT_EQ(answer.error(), c.error) << c.path << " " << c.body;
    }
    // Sent without a token, yet answered 405 rather than 401: the login path must be reachable
    // before anyone has a token.
    const Answer get = call("GET", "/api/v1/operator/auth");
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.error(), "Method not allowed");
}

TEST_F(LanServerTest, TheVjLoginLocksOutOnItsOwnCount) {
    // The fifth wrong PIN is still answered 401; the lock shows on the sixth try, which is refused
    // although its PIN is right.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        EXPECT_EQ(call("POST", "/api/v1/operator/auth", "", pinBody("0000")).status, 401);
    }
    const Answer locked = call("POST", "/api/v1/operator/auth", "", pinBody(VJ_PIN));
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.error(), "Too many wrong PINs. Try again in 60 s.");
    EXPECT_EQ(locked.header("retry-after"), "60");
    // The staff login of the same address keeps its own count, and the other way round.
    EXPECT_EQ(loginWith(pinBody(STAFF_PIN)).status, 200);
    // Exactly 60 seconds on, the VJ's lock has run out. Five wrong staff PINs then lock the staff
    // login, and the VJ's success at the end proves both that its own lock is over and that the
    // staff count does not touch it.
    clock = clock.load() + 60;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        EXPECT_EQ(loginWith(pinBody("0000")).status, 401);
    }
    EXPECT_EQ(loginWith(pinBody(STAFF_PIN)).status, 429);
    EXPECT_EQ(call("POST", "/api/v1/operator/auth", "", pinBody(VJ_PIN)).status, 200);
}

TEST_F(LanServerTest, OperatorRoutesTakeOnlyAVjToken) {
    const std::string staff = login();
    const std::string vj = vjLogin();
    struct Case {
        std::string method;
        std::string target;
        int vjStatus;
        std::string action; // the action a VJ token reaches; empty: none
    };
    // The status is what a VJ token gets. A known path with the wrong method is mostly 405, but
    // GET on clear is 404. An empty id, a trailing slash or an unknown verb matches no route and
    // is 404 as well. POST to autoplay is 400 because this loop sends no body.
    const Case cases[] = {
        {"POST", "/api/v1/operator/items/item-7/send", 200, "send"},
        {"POST", "/api/v1/operator/items/item-7/cancel", 200, "cancel"},
        {"DELETE", "/api/v1/operator/items/item-7", 200, "delete"},
        {"POST", "/api/v1/operator/clear", 200, "clear"},
        {"POST", "/api/v1/operator/items/item-7/approve", 200, "approve"},
        {"POST", "/api/v1/operator/items/item-7/reject", 200, "reject"},
        {"GET", "/api/v1/operator/items/item-7/approve", 405, ""},
        {"DELETE", "/api/v1/operator/items/item-7/reject", 405, ""},
        {"POST", "/api/v1/operator/autoplay", 400, ""},
        {"POST", "/api/v1/operator/test-card", 200, "test-card"},
        {"GET", "/api/v1/operator/test-card", 405, ""},
        {"GET", "/api/v1/operator/autoplay", 200, ""},
        {"DELETE", "/api/v1/operator/autoplay", 405, ""},
        {"GET", "/api/v1/operator/items/item-7/send", 405, ""},
        {"POST", "/api/v1/operator/items/item-7", 405, ""},
        {"DELETE", "/api/v1/operator/items/item-7/send", 405, ""},
        {"POST", "/api/v1/operator/items/item-7/edit", 404, ""},
        {"POST", "/api/v1/operator/items//send", 404, ""},
        {"DELETE", "/api/v1/operator/items/item-7/", 404, ""},
        {"DELETE", "/api/v1/operator/items/", 404, ""},
        {"POST", "/api/v1/operator/items/item-7/send/", 404, ""},
        {"GET", "/api/v1/operator/clear", 404, ""},
        {"GET", "/api/v1/operator/queue", 404, ""},
    };
    for (const Case& c : cases) {
        // The token is judged before the route: even rows that are 404 or 405 for the VJ give 401
        // without a token and 403 to staff, so those answers do not tell which operator routes
        // exist.
        const Answer without = call(c.method, c.target);
        EXPECT_EQ(without.status, 401) << c.target;
        EXPECT_EQ(without.error(), "wrong-token") << c.target;
        const Answer asStaff = call(c.method, c.target, staff);
        EXPECT_EQ(asStaff.status, 403) << c.target;
        EXPECT_EQ(asStaff.error(), OPERATOR_ONLY_MESSAGE) << c.target;
        // Both refused calls come before the VJ's, so an action recorded after this point belongs
        // to the VJ's call alone.
        EXPECT_TRUE(acted().empty()) << c.target;

        const Answer asVj = call(c.method, c.target, vj);
        EXPECT_EQ(asVj.status, c.vjStatus) << c.method << " " << c.target << " " << asVj.body;
        const auto actions = acted();
        if (c.action.empty()) {
            EXPECT_TRUE(actions.empty()) << c.target;
        } else {
            ASSERT_EQ(actions.size(), 1u) << c.target;
            EXPECT_EQ(actions[0].first, c.action);
            // Clear and test-card concern no single item, so they are recorded with an empty id.
            EXPECT_EQ(actions[0].second,
                      c.action == "clear" || c.action == "test-card" ? "" : "item-7");
        }
        // The next row expects an empty record after its refused calls, and would fail on this
        // row's action.
        std::lock_guard hold(callbackLock);
        _actions.clear();
    }
    // A VJ token also does everything a staff token does.
    EXPECT_EQ(call("GET", "/nowhere", vj).status, 404);
    const Answer delivered =
        deliver(vj, {{"message", "", "Hello", ""}, {"photo", "image/jpeg", "jpeg bytes", "p.jpg"}});
    EXPECT_EQ(delivered.status, 202) << delivered.body;
}

TEST_F(LanServerTest, OperatorActionsAnswerWithTheShowsOwnStatusAndMessage) {
    const std::string vj = vjLogin();
    struct Case {
        std::exception_ptr failure;
        int status;
        std::string error;
    };
    // Exception pointers let one table hold different exception types. The four kinds of ShowError
    // carry their own status; another standard exception becomes 500, with its text still passed
    // on, as "disk full" shows.
    const Case cases[] = {
        {std::make_exception_ptr(ShowError::notFound("Item not found")), 404, "Item not found"},
        {std::make_exception_ptr(ShowError::conflict("Only live items can be canceled")), 409,
         "Only live items can be canceled"},
        {std::make_exception_ptr(ShowError::unavailable("Resolume is not reachable")), 503,
         "Resolume is not reachable"},
        {std::make_exception_ptr(ShowError::upstream("Clips did not connect. Tap Retry.")), 502,
         "Clips did not connect. Tap Retry."},
        {std::make_exception_ptr(std::runtime_error("disk full")), 500, "disk full"},
    };
    const std::pair<std::string, std::string> routes[] = {
        {"POST", "/api/v1/operator/items/item-9/send"},
        {"POST", "/api/v1/operator/items/item-9/cancel"},
        {"DELETE", "/api/v1/operator/items/item-9"},
        {"POST", "/api/v1/operator/clear"},
        {"POST", "/api/v1/operator/items/item-9/approve"},
        {"POST", "/api/v1/operator/items/item-9/reject"},
        {"POST", "/api/v1/operator/test-card"},
    };
    for (const Case& c : cases) {
        // A copy: the fixture keeps the handler after this loop, with the server.
        onAction([failure = c.failure](const std::string&, const std::string&) -> QueueItem {
            // This call never returns normally, so the handler needs no return statement. The same
            // stored exception can be thrown again for each of the seven routes.
            std::rethrow_exception(failure);
        });
        for (const auto& [method, target] : routes) {
            const Answer answer = call(method, target, vj);
            EXPECT_EQ(answer.status, c.status) << target << " " << c.error;
            EXPECT_EQ(answer.error(), c.error) << target;
        }
    }
    // From here the handler succeeds and echoes the id it was given, so the id in the answer shows
    // that the one in the path got through.
    onAction([](const std::string&, const std::string& id) {
        QueueItem item;
        item.id = id;
        item.status = QueueItemStatus::Live;
        return item;
    });
    const Answer sent = call("POST", "/api/v1/operator/items/item-9/send", vj);
    ASSERT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(sent.json().at("id"), "item-9");
    EXPECT_EQ(sent.json().at("status"), "live");
    const Answer cleared = call("POST", "/api/v1/operator/clear", vj);
    EXPECT_EQ(cleared.status, 200);
    // The handler returned an item for clear too, but the answer is an empty object, as clear is
    // not about one item.
    EXPECT_EQ(cleared.body, "{}");
}

TEST_F(LanServerTest, TheVjReadsAndSavesTheSettingsWithTheSettingsViewsChecks) {
    const std::string staff = login();
    const std::string vj = vjLogin();
    const Answer read = call("GET", "/api/v1/operator/config", vj);
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.json().at("lanPort"), 41238);
    EXPECT_EQ(read.json().at("pin"), STAFF_PIN);
    // The cards folder is neither shown here nor accepted in a patch below, where it counts as no
    // such setting.
    EXPECT_FALSE(read.json().contains("cardsDir"));
    struct Case {
        std::string body;
        int status;
        std::string error;
    };
    // The first row is saved and the others must change nothing. Types are strict: the port as a
    // string is refused even though its digits would make a number. Errors about one setting begin
    // with its name; a body that is no JSON object gets one general message.
    const Case cases[] = {
        {R"({"wallWidth": 2000, "textColor": "#FFCC00"})", 200, ""},
        {R"({"wallWidth": 99})", 400, "wallWidth: out of range"},
        {R"({"lanPort": "41239"})", 400, "lanPort: must be a whole number"},
        {R"({"textOutline": "glow"})", 400, "textOutline: must be one of stroke, shadow, none"},
        {R"({"pin": "12a4"})", 400, "pin: PIN must be 4 digits"},
        {R"({"cardsDir": "/tmp"})", 400, "cardsDir: no such setting"},
        {R"([1, 2])", 400, "Send the settings as a JSON object"},
        {"not json", 400, "Send the settings as a JSON object"},
    };
    for (const Case& c : cases) {
        const Answer asStaff = call("PATCH", "/api/v1/operator/config", staff, c.body);
        EXPECT_EQ(asStaff.status, 403) << c.body;
        const Answer answer = call("PATCH", "/api/v1/operator/config", vj, c.body);
        EXPECT_EQ(answer.status, c.status) << c.body << " " << answer.body;
        EXPECT_EQ(answer.error(), c.error) << c.body;
    }
    // Only the accepted patch was saved, as a settings save.
    EXPECT_EQ(state->config().wallWidth, 2000);
    EXPECT_EQ(state->config().textColor, "#FFCC00");
    // The refused "glow" must not have touched the outline, and no accepted patch sets it.
    EXPECT_EQ(state->config().textOutline, TextOutline::Stroke);
    EXPECT_EQ(call("GET", "/api/v1/operator/config", staff).status, 403);
    EXPECT_EQ(call("GET", "/api/v1/operator/config").status, 401);
    EXPECT_EQ(call("POST", "/api/v1/operator/config", vj).status, 405);
}

// A send of a held message is refused in the show's own words; approve answers the item.
TEST_F(LanServerTest, AHeldMessageIsApprovedBeforeItIsSent) {
    const std::string vj = vjLogin();
    // Plays a show that holds the message back: send throws, while any other action answers a
    // queued item that carries its flagged word.
    onAction([](const std::string& action, const std::string& id) -> QueueItem {
        if (action == "send") {
            throw ShowError::conflict("Approve this message first");
        }
        QueueItem item;
        item.id = id;
        item.status = QueueItemStatus::Queued;
        item.flaggedWords = {"beer"};
        return item;
    });
    const Answer refused = call("POST", "/api/v1/operator/items/item-3/send", vj);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.error(), "Approve this message first");
    const Answer approved = call("POST", "/api/v1/operator/items/item-3/approve", vj);
    ASSERT_EQ(approved.status, 200) << approved.body;
    EXPECT_EQ(approved.json().at("status"), "queued");
    // Approving does not strip the flagged words from the answer, so the VJ can still see why the
    // message was held.
    EXPECT_EQ(approved.json().at("flaggedWords"), nlohmann::json::array({"beer"}));
}

// The autoplay route takes either flag or both, and refuses anything but true or false.
TEST_F(LanServerTest, TheAutoplayRouteSetsTheSettingAndTheHold) {
    const std::string vj = vjLogin();
    struct Case {
        std::string body;
        int status;
        bool on;
        bool held;
    };
    // The rows build on each other, so their order matters. The first turns autoplay on; the
    // second sends only the hold and must leave it on, giving true and true. The third turns both
    // off, and the empty object after it changes nothing. The refused rows expect autoplay to stay
    // off.
    const Case cases[] = {
        {R"({"on": true})", 200, true, false},
        {R"({"hold": true})", 200, true, true},
        {R"({"on": false, "hold": false})", 200, false, false},
        {R"({})", 200, false, false},
        {R"({"on": "yes"})", 400, false, false},
        {R"({"hold": 1})", 400, false, false},
        {R"([true])", 400, false, false},
        {"not json", 400, false, false},
    };
    for (const Case& c : cases) {
        const Answer answer = call("POST", "/api/v1/operator/autoplay", vj, c.body);
        ASSERT_EQ(answer.status, c.status) << c.body << " " << answer.body;
        if (c.status == 200) {
            EXPECT_EQ(answer.json().at("on"), c.on) << c.body;
            EXPECT_EQ(answer.json().at("held"), c.held) << c.body;
            EXPECT_TRUE(answer.json().at("stoppedBecause").is_null());
        }
        // Checked for refused rows as well, against the show itself rather than the answer.
        EXPECT_EQ(show->config().autoplay, c.on) << c.body;
    }
    // Set directly on the show, so the GET has to report its present state and not what an earlier
    // POST answered. Fields without a value are sent as null, not left out.
    show->setAutoplay(true, true);
    const Answer read = call("GET", "/api/v1/operator/autoplay", vj);
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.json(), (nlohmann::json{{"on", true},
                                           {"held", true},
                                           {"nextItemId", nullptr},
                                           {"nextInMs", nullptr},
                                           {"stoppedBecause", nullptr}}));
}

// The pre-flight's "phones signed in": staff tokens that still hold, never the VJ's.
TEST_F(LanServerTest, SignedInPhonesCountsStaffTokensThatStillHold) {
    EXPECT_EQ(server->signedInPhones(), 0u);
    login();
    login();
    vjLogin();
    // Two staff logins count as two, since tokens are counted; the VJ's login adds nothing.
    EXPECT_EQ(server->signedInPhones(), 2u);
    // 480 minutes are 28,800 seconds, or eight hours. A token of exactly that age no longer
    // counts, so the next login brings the number to one, not three.
    clock = clock.load() + 480 * 60;
    EXPECT_EQ(server->signedInPhones(), 0u);
    login();
    EXPECT_EQ(server->signedInPhones(), 1u);
    // A new staff PIN ends the staff token that was still valid a moment before, without the clock
    // moving.
    show->updateSettings({{"pin", "8642"}});
    EXPECT_EQ(server->signedInPhones(), 0u);
}

TEST_F(LanServerTest, ANewVjPinEndsEveryVjTokenButNoStaffToken) {
    const std::string staff = login();
    const std::string vj = vjLogin();
    state->updateConfig({{"vjPin", "9753"}});
    EXPECT_EQ(call("POST", "/api/v1/operator/clear", vj).status, 401);
    // An unknown path gives 404 only to a valid token and 401 otherwise, so this shows that the
    // staff token survived the new VJ PIN.
    EXPECT_EQ(call("GET", "/nowhere", staff).status, 404);
    EXPECT_EQ(call("POST", "/api/v1/operator/auth", "", pinBody("9753")).status, 200);
}

} // namespace
} // namespace ambertide
