/*
 * Checks the VJ's on-air routes over HTTP: send, extend, restore, again and the list of ended
 * items. A request passes the token check, then the method and body checks, and only then reaches
 * the show's action, which the fixture records for acted() to return; refused requests must leave
 * that record empty. The loops that count actions clear the record under callbackLock after each
 * round. The list test skips the actions and changes items directly in the fixture's state.
 */
#include "lan_test_support.hpp"

#include <chrono>
#include <thread>

namespace ambertide {
namespace {

using testing::Answer;
using testing::LanServerTest;

TEST_F(LanServerTest, SendAndExtendReadTheirBodiesBeforeActing) {
    const std::string vj = vjLogin();
    struct Case {
        std::string target;
        std::string body;
        int status;
        std::string action; // the show's action reached; empty: none
        std::string error;
    };
    const std::string send = "/api/v1/operator/items/item-3/send";
    const std::string extend = "/api/v1/operator/items/item-3/extend";
    // An empty body is fine for send, which then does not replace, but not for extend, which
    // cannot do without seconds. The route checks only the type: 5000 goes through to the show,
    // while 30.5 and the string "30" stop at 400 with no action.
    const Case cases[] = {
        {send, "", 200, "send", ""},
        {send, "{}", 200, "send", ""},
        {send, R"({"replace":false})", 200, "send", ""},
        {send, R"({"replace":true})", 200, "replace", ""},
        {send, R"({"replace":"yes"})", 400, "", "replace must be true or false"},
        {send, "[true]", 400, "", "Invalid send payload"},
        {send, "{replace", 400, "", "Invalid send payload"},
        {extend, R"({"seconds":30})", 200, "extend 30", ""},
        {extend, R"({"seconds":5000})", 200, "extend 5000", ""}, // the show checks the range
        {extend, R"({"seconds":30.5})", 400, "", EXTEND_SECONDS_RULE},
        {extend, R"({"seconds":"30"})", 400, "", EXTEND_SECONDS_RULE},
        {extend, "{}", 400, "", EXTEND_SECONDS_RULE},
        {extend, "", 400, "", EXTEND_SECONDS_RULE},
        {extend, "30", 400, "", EXTEND_SECONDS_RULE},
    };
    for (const Case& c : cases) {
        const Answer answer = call("POST", c.target, vj, c.body);
        EXPECT_EQ(answer.status, c.status) << c.target << " " << c.body << " " << answer.body;
        EXPECT_EQ(answer.error(), c.error) << c.target << " " << c.body;
        const auto actions = acted();
        if (c.action.empty()) {
            EXPECT_TRUE(actions.empty()) << c.body;
        } else {
            ASSERT_EQ(actions.size(), 1u) << c.body;
            // The fixture records the seconds as part of the action's name, so a body of 30
            // seconds must arrive as the pair "extend 30" and "item-3".
            EXPECT_EQ(actions[0], std::pair(c.action, std::string("item-3"))) << c.body;
            EXPECT_EQ(answer.json().at("id"), "item-3");
        }
        // Without this clearing, the second case would find two actions and fail the size check
        // above.
        std::lock_guard hold(callbackLock);
        _actions.clear();
    }
}

TEST_F(LanServerTest, ExtendIsTheVjsAndAnswersTheShowsRefusal) {
    const std::string staff = login();
    const std::string vj = vjLogin();
    const std::string target = "/api/v1/operator/items/item-3/extend";
    const std::string body = R"({"seconds":30})";
    EXPECT_EQ(call("POST", target, "", body).status, 401);
    EXPECT_EQ(call("POST", target, staff, body).status, 403);
    EXPECT_EQ(call("GET", target, vj).status, 405);
    // None of the three refusals, no token, a staff token and a wrong method, may have reached the
    // show.
    EXPECT_TRUE(acted().empty());

    // Stands in for a show that refuses: the conflict must come out as a 409 with its message
    // unchanged.
    onAction([](const std::string&, const std::string&) -> QueueItem {
        throw ShowError::conflict("Only live items can be extended");
    });
    const Answer refused = call("POST", target, vj, body);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.error(), "Only live items can be extended");
}

TEST_F(LanServerTest, UndoAndShowAgainAreTheVjsAndAnswerTheItem) {
    const std::string staff = login();
    const std::string vj = vjLogin();
    const std::pair<std::string, std::string> routes[] = {
        {"/api/v1/operator/items/item-5/restore", "restore"},
        {"/api/v1/operator/items/item-5/again", "again"},
    };
    for (const auto& [target, action] : routes) {
        EXPECT_EQ(call("POST", target, staff).status, 403) << target;
        EXPECT_EQ(call("GET", target, vj).status, 405) << target;
        // Checked before the VJ's POST, so that the one action found afterwards can only come from
        // that POST.
        EXPECT_TRUE(acted().empty()) << target;
        const Answer answer = call("POST", target, vj);
        EXPECT_EQ(answer.status, 200) << target << " " << answer.body;
        EXPECT_EQ(answer.json().at("id"), "item-5");
        EXPECT_EQ(acted(), (std::vector<std::pair<std::string, std::string>>{{action, "item-5"}}));
        std::lock_guard hold(callbackLock);
        _actions.clear();
    }
}

TEST_F(LanServerTest, ShownTonightListsEndedItemsNewestFirst) {
    const std::string vj = vjLogin();
    EXPECT_EQ(call("GET", "/api/v1/operator/shown", login()).status, 403);
    EXPECT_EQ(call("POST", "/api/v1/operator/shown", vj).status, 405);
    const Answer none = call("GET", "/api/v1/operator/shown", vj);
    ASSERT_EQ(none.status, 200) << none.body;
    // With nothing ended yet, the answer still holds an items array, empty rather than null or
    // left out.
    EXPECT_EQ(none.json(), nlohmann::json({{"items", nlohmann::json::array()}}));

    const QueueItem older = state->createItem("1", "Older", std::nullopt, CardLayout::Auto);
    const QueueItem newer = state->createItem("2", "Newer", std::nullopt, CardLayout::Stacked);
    // This item never ends, so it must be missing from the list: three are created and two come
    // back.
    state->createItem("3", "Waiting", std::nullopt, CardLayout::Auto);
    state->mutateStatus(older.id, QueueItemStatus::Expired, std::nullopt);
    // Stored times keep whole milliseconds: the two endings must not share one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state->mutateStatus(newer.id, QueueItemStatus::Canceled, std::nullopt);
    const Answer shown = call("GET", "/api/v1/operator/shown", vj);
    ASSERT_EQ(shown.status, 200) << shown.body;
    const nlohmann::json body = shown.json();
    const auto& items = body.at("items");
    ASSERT_EQ(items.size(), 2u) << shown.body;
    EXPECT_EQ(items[0].at("message"), "Newer");
    EXPECT_EQ(items[0].at("status"), "canceled");
    EXPECT_EQ(items[0].at("layout"), "stacked");
    EXPECT_EQ(items[1].at("message"), "Older");
}

} // namespace
} // namespace ambertide
