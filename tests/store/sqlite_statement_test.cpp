/*
 * Checks the layer between JSON values and SQLite statements: which parameters bind, how column
 * values come back, and which error texts a failure carries. Each test starts on its own in-memory
 * database with an empty table t. A Statement is prepared from SQL, bound with a JSON object even
 * when it has no parameters, then stepped and read row by row. Failures arrive as ShowError, and
 * the tests compare the exact texts.
 */
#include "store/sqlite_statement.hpp"

#include <gtest/gtest.h>

namespace ambertide::detail {
namespace {

using nlohmann::json;

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // database.
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        execBatch(db, "CREATE TABLE t (a, b)");
    }
    void TearDown() override { sqlite3_close_v2(db); }

    // Gives the error text of preparing and binding, or an empty text when both succeed. The
    // statement is never stepped, so t stays empty from one case to the next.
    std::string bindError(const std::string& sql, const json& params) {
        try {
            Statement statement(db, sql);
            statement.bind(params);
            return "";
        } catch (const ShowError& e) {
            EXPECT_EQ(e.statusCode(), 500);
            return e.what();
        }
    }

    sqlite3* db = nullptr;
};

TEST_F(StatementTest, BindingRules) {
    struct Case {
        std::string sql;
        json params;
        std::string error;
    };
    // Two keys are accepted for two nameless placeholders, but one key for two is ambiguous. Equal
    // counts are not enough when the placeholders have names: x is refused for @a and @b although
    // there are two of each. Null and binary values bind; arrays and objects do not.
    const Case cases[] = {
        {"INSERT INTO t VALUES (@a, @b)", {{"a", 1}, {"b", "x"}}, ""},
        {"INSERT INTO t VALUES (:a, :b)", {{"a", 1}, {"b", "x"}}, ""},
        {"INSERT INTO t VALUES (@a, @b)",
         {{"a", 1}, {"x", 2}},
         "SQLite bind: parameter x not found in statement"},
        {"INSERT INTO t VALUES (?, ?)",
         {{"k", 1}},
         "SQLite bind: parameter k not found and positional binding is ambiguous"},
        {"INSERT INTO t VALUES (?, ?)", {{"k", 1}, {"v", 2}}, ""},
        {"INSERT INTO t VALUES (@a, ?)", {{"a", 1}, {"z", 2}}, ""},
        {"INSERT INTO t VALUES (@a, @b)",
         {{"a", json::array({1})}, {"b", 1}},
         "SQLite bind: unsupported type for key a"},
        {"INSERT INTO t VALUES (@a, @b)",
         {{"a", json::object({{"k", 1}})}, {"b", 1}},
         "SQLite bind: unsupported type for key a"},
        {"INSERT INTO t VALUES (@a, @b)", {{"a", json::binary({1, 2, 3})}, {"b", nullptr}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bindError(c.sql, c.params), c.error) << c.sql << " " << c.params.dump();
    }
}

TEST_F(StatementTest, ValuesRoundTripByKind) {
    Statement insert(db, "INSERT INTO t VALUES (@a, @b)");
    const json values[] = {json(nullptr), json("tëxt"), json(-7),
                           json(2.5),     json(true),   json::binary({0, 255})};
    for (const auto& value : values) {
        // One statement is bound again after each finished step. SQLite refuses to bind a
        // statement that has not been reset, so the loop also covers reuse.
        insert.bind({{"a", value}, {"b", 0}});
        ASSERT_EQ(insert.step(), SQLITE_DONE);
    }
    // Ordering by rowid gives the insertion order, so rows[i] belongs to values[i].
    Statement select(db, "SELECT a FROM t ORDER BY rowid");
    select.bind(json::object());
    std::vector<SqlRow> rows;
    while (select.step() == SQLITE_ROW) {
        rows.push_back(select.row());
    }
    ASSERT_EQ(rows.size(), 6u);
    // A NULL column is left out of the row altogether, so code that reads rows has to expect a
    // missing key.
    EXPECT_TRUE(rows[0].empty());
    EXPECT_EQ(rows[1].at("a"), "tëxt");
    EXPECT_EQ(rows[2].at("a"), -7);
    EXPECT_EQ(rows[3].at("a"), 2.5);
    // SQLite has no boolean type, so true comes back as the integer 1.
    EXPECT_EQ(rows[4].at("a"), 1);
    EXPECT_EQ(rows[5].at("a"), json::binary({0, 255}));
}

TEST_F(StatementTest, StepErrorAfterTheFirstRowIsReportedNotTakenForTheEnd) {
    // The second row fails because the smallest 64-bit integer has no positive counterpart:
    // 9223372036854775808 is one more than the largest. The first row is delivered before that is
    // evaluated.
    Statement statement(db, "SELECT 1 AS a UNION ALL SELECT abs(-9223372036854775808)");
    statement.bind(json::object());
    ASSERT_TRUE(statement.next());
    EXPECT_EQ(statement.row().at("a"), 1);
    try {
        statement.next();
        FAIL() << "the failed step read as the end of the rows";
    } catch (const ShowError& e) {
        EXPECT_STREQ(e.what(), "SQLite step: integer overflow");
        EXPECT_EQ(e.statusCode(), 500);
    }

    Statement empty(db, "SELECT a FROM t");
    empty.bind(json::object());
    // A real end of rows is false without an exception, here on the first call because t is empty.
    EXPECT_FALSE(empty.next());
}

TEST_F(StatementTest, FailureTexts) {
    try {
        Statement statement(db, "SELEC nonsense");
        FAIL();
    } catch (const ShowError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "SQLite prepare: near \"SELEC\": syntax error [SELEC nonsense]");
    }
    try {
        execBatch(db, "CREATE TABLE t (a)");
        FAIL();
    } catch (const ShowError& e) {
        EXPECT_EQ(std::string(e.what()), "SQLite: table t already exists");
    }
    // Without a connection there is no SQLite message to fetch, so the constructor must throw and
    // the two helpers below fall back to fixed words.
    EXPECT_THROW(Statement(nullptr, "SELECT 1"), ShowError);
    EXPECT_EQ(std::string(messages::stepFailed(nullptr).what()), "SQLite step: unknown");
    EXPECT_EQ(std::string(messages::batchFailed(nullptr).what()), "SQLite: unknown SQLite error");
}

} // namespace
} // namespace ambertide::detail
