/*
 * Exercises the command line parser with one small option table shared by the tests. Parsing
 * splits the arguments into option values, kept as a list per option in the order given, and
 * remaining words; bad usage throws a UsageError with the text for the user. The same table also
 * yields the help text.
 */
#include "core/option_parser.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

// An empty placeholder marks a switch that takes no value. The first name of an option is the key
// its values are stored under, so --version is found as "v".
const OptionParser PARSER({
    {{"out"}, "DIR", "Where the files go."},
    {{"route"}, "ROUTE=MS", "Repeatable."},
    {{"v", "version"}, "", "Show the version."},
});

TEST(OptionParser, ValuesSwitchesAndWords) {
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::vector<std::string>> values;
        std::vector<std::string> words;
    };
    // A switch is recorded as one empty string. Only the first equals sign splits:
    // "--route=open=300" gives route the value "open=300". An option that needs a value takes the
    // next argument whatever it looks like, and "--" ends the options, so the "--version" after it
    // is a word.
    const Case cases[] = {
        {{"--out", "/a"}, {{"out", {"/a"}}}, {}},
        {{"--out=/a"}, {{"out", {"/a"}}}, {}},
        // An equals sign inside the value stays in it.
        {{"--route=open=300", "--route", "clip=5"}, {{"route", {"open=300", "clip=5"}}}, {}},
        {{"-v"}, {{"v", {""}}}, {}},
        {{"--version", "HELLO"}, {{"v", {""}}}, {"HELLO"}},
        // A value may start with a dash; a negative number is a word.
        {{"--out", "-x", "-1"}, {{"out", {"-x"}}}, {"-1"}},
        {{"--out=", "--", "--version"}, {{"out", {""}}}, {"--version"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        ParsedOptions parsed = PARSER.parse(c.arguments);
        EXPECT_EQ(parsed.values, c.values);
        EXPECT_EQ(parsed.words, c.words);
    }
    // Repeating an option keeps both values; last() picks the one given latest, so a later
    // argument overrides an earlier one.
    EXPECT_EQ(PARSER.parse({"--out=/a", "--out", "/b"}).last("out"), "/b");
}

TEST(OptionParser, UsageErrorsSayWhatIsWrong) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"-x"}, "Unknown option 'x'."},
        // A long name needs two dashes and a short one one.
        {{"-out", "/a"}, "Unknown option 'out'."},
        {{"--v"}, "Unknown option 'v'."},
        {{"--out"}, "Missing value after '--out'."},
        {{"--version=2"}, "Unexpected value after '--version'."},
    };
    for (const auto& [arguments, error] : cases) {
        try {
            PARSER.parse(arguments);
            ADD_FAILURE() << "accepted " << arguments.front();
        } catch (const UsageError& refused) {
            EXPECT_EQ(refused.what(), error);
        }
    }
}

TEST(OptionParser, HelpListsEveryOptionWithinTheLine) {
    const std::string help = PARSER.optionsHelp();
    EXPECT_NE(help.find("  --out DIR         Where the files go.\n"), std::string::npos) << help;
    EXPECT_NE(help.find("  -v, --version     Show the version.\n"), std::string::npos) << help;
    // Help texts start at column 20. This name is longer than that, so the text moves to the next
    // line behind 20 spaces instead of running into the name.
    const std::string row = helpRow("  --a-very-long-option-name VALUE", std::string(150, 'x'));
    EXPECT_TRUE(row.starts_with("  --a-very-long-option-name VALUE\n                    x")) << row;
}

} // namespace
} // namespace ambertide
