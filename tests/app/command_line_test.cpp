/*
 * Checks how parseCommandLine turns an argument list and an optional environment value into a
 * CommandLine, and which lists it refuses with a UsageError. The larger tests are tables: a loop
 * parses each row afresh and compares the outcome, so rows share no state and can be added or
 * moved freely. The environment value is passed in as a parameter, which keeps the results
 * independent of the environment the tests run in. The usage text is checked separately, for its
 * content and its line width.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

TEST(CommandLine, TableOfArguments) {
    struct Case {
        std::vector<std::string> arguments;
        const char* variable; // AMBERTIDE_DATA_DIR, or nullptr when unset
        // The expected line: help, version, headless, demo, data directory (nullptr: none).
        bool help, version, headless, demo;
        const char* dataDir;
    };
    const Case cases[] = {
        {{}, nullptr, false, false, false, false, nullptr},
        {{"--headless"}, nullptr, false, false, true, false, nullptr},
        {{"--help"}, nullptr, true, false, false, false, nullptr},
        {{"-h", "--headless"}, nullptr, true, false, true, false, nullptr},
        {{"--version"}, nullptr, false, true, false, false, nullptr},
        {{"-v"}, nullptr, false, true, false, false, nullptr},
        {{"--headless", "--demo"}, nullptr, false, false, true, true, nullptr},
        {{}, "/srv/show", false, false, false, false, "/srv/show"},
        {{}, "", false, false, false, false, nullptr},
        {{"--data-dir", "/a", "--headless"}, "/env", false, false, true, false, "/a"},
        {{"--data-dir=/b"}, nullptr, false, false, false, false, "/b"},
        {{"--data-dir=/b", "--data-dir", "/c"}, nullptr, false, false, false, false, "/c"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& argument : c.arguments) {
            joined += argument + " ";
        }
        SCOPED_TRACE(joined);
        // The two empty values stand for no data directory and no administration command, so a row
        // also fails when the parser reports a command nobody asked for.
        CommandLine expected{c.help, c.version, c.headless, c.demo, std::nullopt, std::nullopt};
        if (c.dataDir) {
            expected.dataDir = c.dataDir;
        }
        std::optional<std::string> variable;
        // A null pointer leaves the variable unset, while "" makes it set but empty. The row with
        // "" expects no data directory, so the parser has to treat both alike.
        if (c.variable) {
            variable = c.variable;
        }
        // Comparing the whole struct also catches a flag that should have stayed false. The rows
        // fix the precedence too: "/a" from the option beats "/env" from the variable, and of "/b"
        // followed by "/c" the later one wins.
        EXPECT_EQ(parseCommandLine(c.arguments, variable), expected);
    }
}

TEST(CommandLine, ImportTakesOneFileAndTheDataDirectory) {
    const CommandLine line =
        parseCommandLine({"import", "night.csv", "--data-dir", "/srv/show"}, std::nullopt);
    EXPECT_EQ(line.admin, (AdminCommand{AdminCommand::Kind::Import, "night.csv", ""}));
    EXPECT_EQ(line.dataDir, "/srv/show");
    EXPECT_FALSE(line.headless);
}

TEST(CommandLine, UsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"--data-dir"}, "Missing value after '--data-dir'."},
        {{"--data-dir="}, "--data-dir needs a directory"},
        {{"--headless", "--bogus"}, "Unknown option 'bogus'."},
        {{"show.db"}, "Unexpected argument: show.db"},
        {{"import"}, "import needs one file: ambertide import FILE [--data-dir DIR]"},
        {{"import", "a.csv", "b.csv"},
         "import needs one file: ambertide import FILE [--data-dir DIR]"},
        {{"list.csv", "import"}, "Unexpected argument: list.csv"},
    };
    for (const auto& c : cases) {
        try {
            parseCommandLine(c.arguments, std::nullopt);
            // Reached only when parsing returns normally; without it, a row that was wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "accepted " << c.error;
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

TEST(CommandLine, UsageDescribesEveryOption) {
    std::string usage = usageText("ambertide");
    EXPECT_TRUE(usage.starts_with("Usage: ambertide [options]\n")) << usage;
    for (const char* option : {"--headless", "--demo", "--data-dir DIR", "AMBERTIDE_DATA_DIR",
                               "-h, --help", "-v, --version", "Ctrl+C", "SIGTERM"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    std::size_t start = 0;
    while (start < usage.size()) {
        std::size_t end = usage.find('\n', start);
        // The newline itself is not counted, so a line of 79 bytes passes and one of 80 fails.
        EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
        start = end + 1;
    }
}

TEST(CommandLine, AdministrationCommands) {
    using Kind = AdminCommand::Kind;
    struct Case {
        std::vector<std::string> arguments;
        AdminCommand command;
        const char* dataDir;
    };
    const Case cases[] = {
        {{"config", "list"}, {Kind::List, "", ""}, nullptr},
        {{"config", "get", "lanPort", "--data-dir", "/srv"}, {Kind::Get, "lanPort", ""}, "/srv"},
        {{"--data-dir=/srv", "config", "set", "lanPort", "41239"},
         {Kind::Set, "lanPort", "41239"},
         "/srv"},
        // A negative value is a value, not an option.
        {{"config", "set", "wallStartSlot", "-1"}, {Kind::Set, "wallStartSlot", "-1"}, nullptr},
        {{"pins"}, {Kind::Pins, "", ""}, nullptr},
        {{"--check-config", "--data-dir", "/srv"}, {Kind::Check, "", ""}, "/srv"},
    };
    for (const auto& c : cases) {
        // Uses front() and back(), so every row needs at least one argument.
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        CommandLine line = parseCommandLine(c.arguments, std::nullopt);
        EXPECT_EQ(line.admin, c.command);
        // The explicit optional gives both branches a common type; a bare const char* and
        // std::nullopt have none and would not compile.
        EXPECT_EQ(line.dataDir, c.dataDir ? std::optional<std::string>(c.dataDir) : std::nullopt);
    }
    // The first list spells out its type because the element type of the range is deduced from it;
    // the plain braces after it convert to that type.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"config"},
                                                  {"config", "get"},
                                                  {"config", "set", "lanPort"},
                                                  {"config", "remove", "lanPort"},
                                                  {"pins", "now"}}) {
        EXPECT_THROW(parseCommandLine(wrong, std::nullopt), UsageError) << wrong.back();
    }
}

} // namespace
} // namespace ambertide
