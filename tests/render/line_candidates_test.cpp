#include "render/line_candidates.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using ::testing::ElementsAre;

TEST(LineCandidates, Table) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"   hello    world  ", {"HELLO\nWORLD", "HELLO WORLD"}},
        {"one two three four five",
         {"ONE TWO THREE\nFOUR FIVE", "ONE TWO\nTHREE\nFOUR FIVE", "ONE TWO\nTHREE\nFOUR\nFIVE",
          "ONE TWO THREE FOUR FIVE"}},
        {"a b c", {"A\nB C", "A\nB\nC", "A B C"}},
        {"one\n  two", {"ONE\nTWO"}},
        {"one \t\n\n  two  three", {"ONE\n\nTWO  THREE"}}, // typed breaks stay as typed
        {"one\r\ntwo", {"ONE\nTWO"}},
        {"solo", {"SOLO"}},
        {"", {""}},
        {" \t\n ", {""}},
        {"stra\xC3\x9F"
         "e",
         {"STRASSE"}}, // full case mapping
        {"\xC2\xA0"
         "caf\xC3\xA9\xE2\x80\x83",
         {"CAF\xC3\x89"}}, // Unicode white space trimmed
        {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 m\xC3\xBCnchen",
         {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2\nM\xC3\x9CNCHEN",
          "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 M\xC3\x9CNCHEN"}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(lineLayoutCandidates(text), expected) << text;
    }
}

TEST(BalancedLines, ShortestLongestLineEarliestTie) {
    EXPECT_THAT(balancedLines({"AAAA", "B", "C"}, 2), ElementsAre("AAAA", "B C"));
    EXPECT_THAT(balancedLines({"AA", "B", "CC"}, 2), ElementsAre("AA", "B CC"));
    EXPECT_THAT(balancedLines({"A", "B", "C", "D"}, 4), ElementsAre("A", "B", "C", "D"));
    EXPECT_THAT(balancedLines({"ONE", "TWO"}, 1), ElementsAre("ONE TWO"));
}

TEST(BalancedLines, LengthsCountGraphemeClusters) {
    // The first word is 3 user-perceived characters but many more code points and bytes: by
    // graphemes, [W BB] [CCCC] (longest 6) beats [W] [BB CCCC] (longest 7).
    const std::string words[] = {
        "E\xCC\x81"
        "E\xCC\x81"
        "E\xCC\x81", // E + combining acute, three times
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", // thumbs up with skin tone, three times
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
        "AB", // a family emoji (one cluster) and two letters
    };
    for (const auto& word : words) {
        EXPECT_THAT(balancedLines({word, "BB", "CCCC"}, 2), ElementsAre(word + " BB", "CCCC"))
            << word;
    }
}

// Line starts by the text's own line-break rules: after spaces, hyphens, hard breaks and
// zero-width spaces, between ideographs, between Thai words; never inside a word.
TEST(LineBreaks, AllowedOnlyWhereTheTextMayBreak) {
    struct Case {
        std::u16string text;
        std::vector<int> starts;
        bool allowed;
    };
    const Case cases[] = {
        {u"CONGRATULATIONS ANNA", {16}, true},
        {u"CONGRATULATIONS ANNA", {14}, false}, // "CONGRATULATION" / "S ANNA"
        {u"CONGRATULATIONS ANNA", {15}, false}, // before the space
        {u"A  B", {3}, true},                   // after both spaces
        {u"MARY-JANE", {5}, true},
        {u"ONE\u2028TWO", {4}, true},
        {u"ONE\u2028TWO", {5}, false},
        {u"A\u200BM\u200BB", {2, 4}, true}, // an emoji's stand-in between zero-width spaces
        {u"\u8A95\u751F\u65E5", {1, 2}, true},
        {u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A",
         {6},
         true}, // "SAWATDI" / "KHRAP"
        {u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A",
         {3},
         false}, // inside "SAWATDI"
        {u"NO BREAK", {}, true},
        {u"AB", {3}, false}, // past the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lineBreaksAllowed(c.text, c.starts), c.allowed) << "case " << &c - cases;
    }
}

TEST(CardText, TrimsAndUpperCases) {
    EXPECT_EQ(cardText("  Hello\n"), "HELLO");
    EXPECT_EQ(cardText("\xCE\xB3\xCE\xB5\xCE\xB9\xCE\xAC"), "\xCE\x93\xCE\x95\xCE\x99\xCE\x86");
}

} // namespace
} // namespace ambertide
