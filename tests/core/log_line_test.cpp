/*
 * Pins how a log line gets its priority from its wording, how that priority becomes a numbered
 * prefix for the journal, and how the process decides whether a descriptor really is the journal's
 * stream. The three checks are independent: a line is classified, then formatted, and the stream
 * check supplies the kind of yes or no that formatting takes as its last argument.
 */
#include "core/log_line.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ambertide {
namespace {

TEST(LogLine, PriorityOfTheProgramsLines) {
    // The bracketed tag does not settle the priority: [APP] lines appear as both Error and Warning
    // here, so the words after it must decide.
    const std::pair<const char*, LogPriority> cases[] = {
        {"[LAN] Cannot listen on port 41238: bind: Address already in use", LogPriority::Error},
        {"[RESOLUME] Send 1a2b3c4d failed: timed out", LogPriority::Error},
        {"[RESOLUME] Unreachable: connection refused", LogPriority::Error},
        {"[APP] Could not open the database", LogPriority::Error},
        {"[LAN] DNS-SD advertisement unavailable (Daemon not running)", LogPriority::Warning},
        {"[APP] Expiry of 1a2b3c4d failed, trying again: busy", LogPriority::Error},
        {"[APP] Left 1a2b3c4d on air; its expiry is armed again at the next start.",
         LogPriority::Warning},
        {"[RESOLUME] Connected to Arena 7.23.2; layers 10 (wall) and 11 (4K) validated",
         LogPriority::Info},
        {"Phones join the show at http://192.168.50.10:41238/", LogPriority::Info},
    };
    for (const auto& [line, priority] : cases) {
        EXPECT_EQ(priorityOf(line), priority) << line;
    }
}

TEST(LogLine, JournalLinesCarryTheirPriorityOnEveryLine) {
    EXPECT_EQ(logText("[APP] one", LogPriority::Info, false), "[APP] one\n");
    EXPECT_EQ(logText("[APP] one", LogPriority::Error, true), "<3>[APP] one\n");
    // The journal reads line by line, so a prefix on the first line alone would leave "  --help"
    // without a priority.
    EXPECT_EQ(logText("usage\n  --help", LogPriority::Warning, true), "<4>usage\n<4>  --help\n");
}

TEST(LogLine, JournalStreamMustNameThisVeryStream) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    struct stat status {};
    ASSERT_EQ(::fstat(fileno(file), &status), 0);
    // The expected text is device number, colon, inode number, taken from the open file itself, so
    // only this exact file can match.
    const std::string self = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    EXPECT_TRUE(isJournalStream(fileno(file), self));
    // Inherited by a process whose standard error went elsewhere.
    EXPECT_FALSE(isJournalStream(fileno(file), std::to_string(status.st_dev) + ":1"));
    EXPECT_FALSE(isJournalStream(fileno(file), std::nullopt));
    EXPECT_FALSE(isJournalStream(fileno(file), std::string("nonsense")));
    std::fclose(file);
}

} // namespace
} // namespace ambertide
