/*
 * Checks how flagged words are found in messages: first whether one word matches one message
 * across scripts, then what is returned for a whole list. Both go through flaggedWordsIn, whose
 * result holds the matching list entries and is empty when nothing matches.
 */
#include "core/flagged_words.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

// One flagged word against one message: whether it is found.
TEST(FlaggedWords, WholeWordsWhateverCaseAccentsOrScript) {
    struct Case {
        const char* word;
        const char* message;
        bool found;
    };
    // "ass" must not match inside "class", yet Chinese and Japanese words are found in the middle
    // of running text, where no spaces mark word boundaries. An empty word never matches;
    // otherwise it would flag every message.
    const Case cases[] = {
        // Case and accents, both ways round.
        {"damn", "Well DAMN, happy birthday", true},
        {"Damn", "damn it", true},
        {"cafe", "Meet me at the Café!", true},
        {"café", "CAFE tonight", true},
        {"naive", "so naïve", true},
        {"ｃａｆｅ", "cafe", true},
        // Whole words only.
        {"ass", "first class and grass", false},
        {"ass", "what an ass.", true},
        {"bad", "badge", false},
        {"bad", "(bad)", true},
        {"go home", "Please go home now", true},
        {"go home", "go homework", false},
        // Cyrillic, Greek (final sigma and tonos), Arabic (vowel marks), CJK.
        {"дурак", "Ты ДУРАК!", true},
        {"дурак", "дураки", false},
        {"βλακας", "ΕΙΣΑΙ ΒΛΑΚΑΣ", true},
        {"βλάκας", "είσαι βλακας", true},
        {"غبي", "انت غَبِي جدا", true},
        {"غبي", "غبيون", false},
        {"笨蛋", "你是笨蛋吗", true},
        {"ばか", "あなたはばかです", true},
        {"", "anything", false},
    };
    for (const Case& c : cases) {
        const auto found = flaggedWordsIn(c.message, {c.word});
        EXPECT_EQ(!found.empty(), c.found) << c.word << " in " << c.message;
    }
}

TEST(FlaggedWords, EachMatchOnceInTheListsOrderAndSpelling) {
    // "Beer" and "beer" differ only in case, so both are reported, each in its own spelling.
    // "wine" comes first in the message but second in the result, and the repeated beer adds
    // nothing.
    const std::vector<std::string> list = {"Beer", "nope", "wine", "beer"};
    EXPECT_EQ(flaggedWordsIn("wine, BEER and more beer", list),
              (std::vector<std::string>{"Beer", "wine", "beer"}));
    EXPECT_TRUE(flaggedWordsIn("wine", {}).empty());
}

} // namespace
} // namespace ambertide
