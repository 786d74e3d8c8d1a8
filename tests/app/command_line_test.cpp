#include "app/command_line.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

TEST(CommandLine, TableOfArguments) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> variable;
        CommandLine expected;
        std::string error;
    };
    const Case cases[] = {
        {{}, std::nullopt, {}, ""},
        {{"--headless"}, std::nullopt, {false, true, std::nullopt}, ""},
        {{"--help"}, std::nullopt, {true, false, std::nullopt}, ""},
        {{"-h", "--headless"}, std::nullopt, {true, true, std::nullopt}, ""},
        {{}, "/srv/show", {false, false, "/srv/show"}, ""},
        {{}, "", {}, ""},
        {{"--data-dir", "/a", "--headless"}, "/env", {false, true, "/a"}, ""},
        {{"--data-dir=/b"}, std::nullopt, {false, false, "/b"}, ""},
        {{"--data-dir"}, std::nullopt, {}, "--data-dir needs a directory"},
        {{"--data-dir="}, std::nullopt, {}, "--data-dir needs a directory"},
        {{"--demo"}, std::nullopt, {}, "Unknown option: --demo"},
        {{"show.db"}, std::nullopt, {}, "Unknown option: show.db"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& argument : c.arguments) {
            joined += argument + " ";
        }
        SCOPED_TRACE(joined);
        try {
            EXPECT_EQ(parseCommandLine(c.arguments, c.variable), c.expected);
            EXPECT_EQ(c.error, "");
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

TEST(CommandLine, UsageDescribesEveryOption) {
    std::string usage = usageText("ambertide");
    for (const char* option :
         {"--headless", "--data-dir DIR", "AMBERTIDE_DATA_DIR", "--help", "Ctrl+C", "SIGTERM"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

} // namespace
} // namespace ambertide
