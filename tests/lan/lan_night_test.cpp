/*
 * Drives two GET routes of the LAN server with real logins: the message templates, which staff and
 * VJ tokens can both read, and the night's export, which takes a VJ token only. The templates are
 * put into the store first and must come back in the same order.
 */
#include "lan_test_support.hpp"

#include <filesystem>
#include <regex>

namespace ambertide::testing {
namespace {

TEST_F(LanServerTest, PhonesAndTheVjReadTheTemplatesInOrder) {
    store->replaceTemplates({"Happy birthday ____!", "Cheers, table ____"});
    EXPECT_EQ(call("GET", "/api/v1/templates").status, 401);
    for (const std::string& token : {login(), vjLogin()}) {
        const Answer answer = call("GET", "/api/v1/templates", token);
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.json(),
                  (nlohmann::json{{"templates", {"Happy birthday ____!", "Cheers, table ____"}}}));
    }
    // The staff token is valid, so the 404 means this path takes no POST.
    EXPECT_EQ(call("POST", "/api/v1/templates", login()).status, 404);
}

TEST_F(LanServerTest, TheVjDownloadsTheNightAndNothingIsLeftBehind) {
    EXPECT_EQ(call("GET", "/api/v1/operator/export").status, 401);
    EXPECT_EQ(call("GET", "/api/v1/operator/export", login()).status, 403);
    const Answer answer = call("GET", "/api/v1/operator/export", vjLogin());
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.header("content-type"), "application/zip");
    EXPECT_TRUE(std::regex_match(
        answer.header("content-disposition"),
        std::regex(R"(attachment; filename="ambertide-night-\d{4}-\d\d-\d\d\.zip")")))
        << answer.header("content-disposition");
    EXPECT_EQ(answer.body, "PK");
    // is_empty throws for a missing path, so the exports folder beside the cards must exist and
    // hold nothing.
    const auto exports = std::filesystem::path(storage.cards).parent_path() / "exports";
    EXPECT_TRUE(std::filesystem::is_empty(exports));
}

} // namespace
} // namespace ambertide::testing
