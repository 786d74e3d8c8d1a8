/*
 * Covers message templates from both ends: finding the run of underscores the cursor should jump
 * to, and checking a whole set before it is saved. The check returns the trimmed texts, or throws
 * a BadRequest whose message names the offending template by its position, counted from 1.
 */
#include "core/errors.hpp"
#include "core/message_template.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

TEST(MessageTemplate, FindsTheBlankTheCursorGoesTo) {
    using Blank = std::optional<std::pair<std::size_t, std::size_t>>;
    // A blank is given as offset and length: "Happy birthday " takes 15 characters, so its four
    // underscores are {15, 4}. Three underscores are the shortest run that counts, so "__" is
    // passed over.
    const std::pair<const char*, Blank> cases[] = {
        {"Happy birthday ____!", Blank({15, 4})},
        {"Welcome to table ___", Blank({17, 3})},
        {"snake_case and __ are no blank", std::nullopt},
        {"__ first, then _____ here", Blank({15, 5})},
        {"Thanks!", std::nullopt},
    };
    for (const auto& [text, blank] : cases) {
        EXPECT_EQ(templateBlank(text), blank) << text;
    }
}

TEST(MessageTemplate, ChecksWhatIsSavedAndNamesTheOneRefused) {
    EXPECT_EQ(checkedTemplates({"  Happy birthday ____!  ", "Cheers"}),
              (std::vector<std::string>{"Happy birthday ____!", "Cheers"}));
    // The 51 texts are each valid; it is their number that is refused, so that message names no
    // template.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"fine", "  "}, "Template 2: the message is empty."},
        {{"____ and ____"}, "Template 1: a template has one blank (____) at most."},
        {{std::string(1001, 'a')},
         "Template 1: the message has 1001 characters, at most 1000 fit."},
        {std::vector<std::string>(51, "x"), "At most 50 templates can be kept."},
    };
    for (const auto& [texts, message] : refused) {
        try {
            checkedTemplates(texts);
            ADD_FAILURE() << message;
        } catch (const ShowError& error) {
            EXPECT_EQ(error.what(), message);
            EXPECT_EQ(error.kind(), ShowError::Kind::BadRequest);
        }
    }
}

} // namespace
} // namespace ambertide
