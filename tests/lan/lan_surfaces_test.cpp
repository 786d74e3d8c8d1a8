// The surfaces a VJ's send and clear name in their bodies: what reaches the show, and what is
// refused before anything does.

#include "lan_test_support.hpp"

namespace ambertide {
namespace {

using testing::Answer;
using testing::LanServerTest;

// Each body is sent with a VJ token and checked at both ends: the answer the client gets and the
// action the fixture recorded. A refused body must leave no record, so validation has to finish
// before the show is called.
TEST_F(LanServerTest, SendAndClearBodiesChooseTheSurfaces) {
    const std::string vj = vjLogin();
    constexpr const char* SEND = "/api/v1/operator/items/item-7/send";
    constexpr const char* CLEAR = "/api/v1/operator/clear";
    const std::string sendRefused = "surfaces must be one or both of wall, screen";
    const std::string clearRefused = "surface must be one of wall, screen";
    struct Case {
        const char* target;
        std::string body;
        int status;
        std::string action; // what reached the show; empty: nothing
        std::string error;
    };
    // Naming both surfaces, in either order, means the same as naming none and reaches the show as
    // a plain "send". An empty list or a repeated surface is refused instead of being read as a
    // default. A body that is not a JSON object gets the payload error, while an object with a bad
    // value gets the surfaces error.
    const Case cases[] = {
        {SEND, "", 200, "send", ""},
        {SEND, "{}", 200, "send", ""},
        {SEND, R"({"surfaces": ["wall"]})", 200, "send wall", ""},
        {SEND, R"({"surfaces": ["screen"]})", 200, "send screen", ""},
        {SEND, R"({"surfaces": ["screen", "wall"]})", 200, "send", ""},
        {SEND, R"({"surfaces": []})", 400, "", sendRefused},
        {SEND, R"({"surfaces": ["wall", "wall"]})", 400, "", sendRefused},
        {SEND, R"({"surfaces": ["4k"]})", 400, "", sendRefused},
        {SEND, R"({"surfaces": "wall"})", 400, "", sendRefused},
        {SEND, R"(["wall"])", 400, "", "Invalid send payload"},
        {SEND, "surfaces=wall", 400, "", "Invalid send payload"},
        {CLEAR, "", 200, "clear", ""},
        {CLEAR, "{}", 200, "clear", ""},
        {CLEAR, R"({"surface": "wall"})", 200, "clear wall", ""},
        {CLEAR, R"({"surface": "screen"})", 200, "clear screen", ""},
        {CLEAR, R"({"surface": "both"})", 400, "", clearRefused},
        {CLEAR, R"({"surface": ["wall"]})", 400, "", clearRefused},
        {CLEAR, R"({"surface": null})", 400, "", clearRefused},
        {CLEAR, "wall", 400, "", "Invalid clear payload"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.body);
        const Answer answer = call("POST", c.target, vj, c.body);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        const auto actions = acted();
        if (c.action.empty()) {
            EXPECT_TRUE(actions.empty());
            EXPECT_EQ(answer.error(), c.error);
        } else {
            // Stops the test before the first element is read if nothing was recorded.
            ASSERT_EQ(actions.size(), 1u);
            EXPECT_EQ(actions[0].first, c.action);
        }
        // Taken only after acted() has returned its copy, since that method locks the same
        // non-recursive mutex. Clearing the record lets the next case expect exactly one action or
        // none.
        std::lock_guard hold(callbackLock);
        _actions.clear();
    }
}

} // namespace
} // namespace ambertide
