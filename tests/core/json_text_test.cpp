/*
 * Checks how JSON values become text: strings are escaped, single values are written in a short
 * form, and whole documents are encoded compactly. Exact spellings are pinned in tables, and a
 * separate test parses the output again to show that nothing is lost.
 */
#include "core/json_text.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

using nlohmann::json;

TEST(JsonEscape, TableOfScalars) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The slash, the DEL character and non-ASCII text pass through unescaped. The last row gives
    // its length, 8, because a plain literal would end at the NUL.
    const Case cases[] = {
        {"", "\"\""},
        {"a/b", "\"a/b\""},
        {std::string("\x01", 1), "\"\\u0001\""},
        {"\x1f", "\"\\u001f\""},
        {"tab\there", "\"tab\\there\""},
        {"line\nfeed\rreturn", "\"line\\nfeed\\rreturn\""},
        {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {"\x7f", "\"\x7f\""},
        {"Grüße 👋", "\"Grüße 👋\""},
        {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonEscape(c.input), c.expected) << c.input;
    }
}

TEST(JsonScalar, TableOfValues) {
    struct Case {
        json value;
        std::string expected;
    };
    // Whole floating-point numbers lose their fraction, so 3.0 becomes 3, but only below 1e15;
    // from there on the exponent form is used.
    const Case cases[] = {
        {json("#FFFFFF"), "\"#FFFFFF\""},
        {json(true), "true"},
        {json(false), "false"},
        {json(10), "10"},
        {json(-42), "-42"},
        {json(3.0), "3"},
        {json(-5.0), "-5"},
        {json(0.5), "0.5"},
        {json(0.1), "0.1"},
        {json(999999999999999.0), "999999999999999"},
        {json(1e15), "1e+15"},
        {json(-1e15), "-1e+15"},
        {json(nullptr), "null"},
        {json(), "null"},
        {json::parse(R"({"b":1,"a":[1,2.5]})"), R"({"a":[1,2.5],"b":1})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonScalar(c.value), c.expected) << c.value.dump();
    }
}

TEST(JsonScalar, ReadsBackWithABareScalarReader) {
    // Exact equality is intended: a third, for instance, survives only if enough digits are
    // written.
    for (double v : {0.1, 1e15, 1.0 / 3.0, -2.5e-300, 123456789012345680.0}) {
        EXPECT_EQ(json::parse(jsonScalar(json(v))).get<double>(), v);
    }
    EXPECT_EQ(json::parse(jsonScalar(json("a\u0001\"b"))).get<std::string>(), "a\u0001\"b");
}

TEST(EncodeJSON, CompactOrNullWhenUnrepresentable) {
    EXPECT_EQ(encodeJSON(json{{"a", 1}, {"b", {true, nullptr}}}), R"({"a":1,"b":[true,null]})");
    // These bytes are not valid UTF-8, so the value cannot be encoded, and the caller gets the
    // text null instead of an exception.
    EXPECT_EQ(encodeJSON(json(std::string("\xff\xfe"))), "null");
}

} // namespace
} // namespace ambertide
