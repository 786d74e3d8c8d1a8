/*
 * Covers the text helpers and lexical path cleaning. The text functions work on UTF-8 bytes and
 * must give a defined answer for malformed input too, so broken sequences appear among the
 * ordinary cases. Most checks are tables of input and expected result.
 */
#include "core/paths.hpp"
#include "core/text.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // No-break, em and ideographic spaces are trimmed, but a zero-width space is not white space
    // in Unicode and stays. A broken byte is kept while the spaces behind it still go.
    const Case cases[] = {
        {"", ""},
        {"  \t\n", ""},
        {"\u00a0\u2003host\u3000\r\n", "host"},
        {" a b ", "a b"},
        {"\u200bzero-width\u200b", "\u200bzero-width\u200b"},
        {"\xff  ", "\xff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimWhitespace(c.input), c.expected) << c.input;
    }
}

TEST(Text, DecodesAndValidatesUTF8) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The refused sequences are an overlong form of "/", a surrogate, a code point above U+10FFFF,
    // a character cut short and a lone continuation byte.
    const Case cases[] = {
        {"plain", true},         {"Grüße 👋", true},           {"\xc0\xaf", false},
        {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"\xe2\x82", false},
        {"\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUTF8(c.bytes), c.valid) << c.bytes;
    }
    char32_t codePoint = 0;
    // The result is the number of bytes read, 4, not the next offset, which would be 5.
    EXPECT_EQ(decodeUTF8At("a👋", 1, codePoint), 4u);
    EXPECT_EQ(codePoint, U'👋');
}

TEST(Text, CountsUTF16CodeUnits) {
    struct Case {
        std::string text;
        std::size_t units;
    };
    // A character above U+FFFF takes two units, so "a👋b" is 1 + 2 + 1. Each broken byte here
    // counts as one.
    const Case cases[] = {
        {"", 0}, {"abc", 3}, {"Grüße", 5}, {"€", 1}, {"👋", 2}, {"a👋b", 4}, {"\xff\xfe", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
    }
}

TEST(Text, AVisibleCharacterIsOneThatIsDrawn) {
    // Fillers, joiners, direction marks and broken bytes draw nothing, so a text made of them
    // counts as empty to the eye. A lone combining accent does count as visible.
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {" \t\r\n\u00a0\u3000\u2028", false},
        {"\u200b\u200b\u200b\u200b\u200b", false},
        {"\u3164\u3164\u3164", false},
        {"\u115f\u1160\uffa0\u200c\u200d\u2060\ufeff\u00ad\u180e\u2800", false},
        {"\u202e\u0007\U000e0041", false},
        {"\xff\xfe", false},
        {"a", true},
        {"\u200b.\u200b", true},
        {"\U0001f389", true},
        {"\u4e2d", true},
        {"\u0301", true},
    };
    for (const auto& [text, visible] : cases) {
        EXPECT_EQ(hasVisibleCharacter(text), visible) << text;
    }
}

TEST(Text, AsciiCaseLeavesOtherBytesAlone) {
    EXPECT_EQ(asciiLower("Image/JPEG Ä"), "image/jpeg Ä");
    EXPECT_EQ(asciiUpper("get ß"), "GET ß");
}

TEST(Text, RegexDigitsAndSpacesAreUnicode) {
    // These are Arabic-Indic digits; a \d limited to ASCII would not match them.
    EXPECT_TRUE(regexMatches("^\\d{4}$", "١٢٣٤"));
    EXPECT_FALSE(regexMatches("^\\d{4}$", "12a4"));
    EXPECT_TRUE(regexMatches("\\s", "a\u2003b"));
}

} // namespace
} // namespace ambertide

namespace ambertide {
namespace {

TEST(Paths, StandardizedLexically) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // In "a/../../b" the first ".." cancels "a" and the second has nothing left to cancel, so it
    // stays. Under the root it is dropped instead, since the root has no parent.
    const Case cases[] = {
        {"/a/./b//c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/../x", "/x"},
        {"a/../../b", "../b"},
        {"", ""},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(standardizedPath(c.input), c.expected) << c.input;
    }
    // The empty piece between two separators is kept.
    EXPECT_EQ(splitText("a//b", '/'), (std::vector<std::string>{"a", "", "b"}));
}

} // namespace
} // namespace ambertide
