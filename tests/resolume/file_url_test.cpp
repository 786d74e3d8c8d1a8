/*
 * Pins down how a local path becomes a file URL, from tidying its segments to encoding their
 * bytes.
 */
#include "resolume/file_url.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

TEST(FileUrl, EncodesSegmentsAndKeepsDriveLetters) {
    struct Case {
        std::string path;
        std::string url;
    };
    // A single letter with a colon counts as a drive and keeps the colon, while "CD:" is an
    // ordinary segment and gets %3A. Parent steps stop at the root, and a relative path is simply
    // placed under it.
    const Case cases[] = {
        {"/Users/op/My Cards/Café.png", "file:///Users/op/My%20Cards/Caf%C3%A9.png"},
        {"C:\\Show\\x.png", "file:///C:/Show/x.png"},
        {"/a/./b//c/../d.png", "file:///a/b/d.png"},
        {"/../x.png", "file:///x.png"},
        {"/cards/a#b?c=d&e+f%.png", "file:///cards/a%23b%3Fc%3Dd%26e%2Bf%25.png"},
        {"/cards/(x)!~*'_-.png", "file:///cards/(x)!~*'_-.png"},
        {"C:/Show/My Card.png", "file:///C:/Show/My%20Card.png"},
        {"CD:/x.png", "file:///CD%3A/x.png"},
        {"/C:/x.png", "file:///C:/x.png"},
        {"relative/x.png", "file:///relative/x.png"},
        {"/", "file:///"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toFileUrl(c.path), c.url) << c.path;
    }
}

TEST(FileUrl, ExpandsInitialTilde) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // Both sides go through toFileUrl, so a home directory with spaces or accents still compares
    // equal.
    EXPECT_EQ(toFileUrl("~/x.png"), toFileUrl(std::string(home) + "/x.png"));
    EXPECT_EQ(toFileUrl("/srv/~/x.png"), "file:///srv/~/x.png");
}

TEST(FileUrl, PercentEncodesEveryOtherByte) {
    EXPECT_EQ(percentEncodeSegment(""), "");
    EXPECT_EQ(percentEncodeSegment("aZ09-_.!~*'()"), "aZ09-_.!~*'()");
    // The input is one segment, so a slash is encoded too; a whole path must be split first.
    EXPECT_EQ(percentEncodeSegment("a b/c:\xff"), "a%20b%2Fc%3A%FF");
    EXPECT_EQ(percentEncodeSegment("\xf0\x9f\x8e\x89"), "%F0%9F%8E%89");
}

} // namespace
} // namespace ambertide
