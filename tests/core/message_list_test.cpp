/*
 * Checks the import of a message list from CSV or plain text. Reading sorts each line of the input
 * into a message, a refusal with its reason, or a count of blank lines, so one bad line does not
 * cost the others. Only a file that is not UTF-8 as a whole is thrown out with an error. Line
 * numbers refer to the file as the user sees it, starting at 1 and counting a header.
 */
#include "core/errors.hpp"
#include "core/message_list.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

using Messages = std::vector<ListedMessage>;
using Refusals = std::vector<RefusedLine>;

TEST(MessageList, ReadsSpreadsheetsAndPlainLines) {
    struct Case {
        const char* name;
        std::string bytes;
        MessageListFormat format;
        Messages messages;
        std::size_t blankLines;
    };
    const std::string longQuoted = "\"line one\nline two, with \"\"quotes\"\"\"";
    const Case cases[] = {
        {"header skipped, layout read",
         "table,message,layout\n5,Happy birthday!,stacked\n",
         MessageListFormat::Csv,
         {{2, "5", "Happy birthday!", CardLayout::Stacked}},
         0},
        {"BOM, CRLF, no header",
         "\xEF\xBB\xBF"
         "7,Cheers\r\n8,Salut\r\n",
         MessageListFormat::Csv,
         {{1, "7", "Cheers", CardLayout::Auto}, {2, "8", "Salut", CardLayout::Auto}},
         0},
        {"quoted line break keeps line numbers",
         "1," + longQuoted + "\n2,next\n",
         MessageListFormat::Csv,
         {{1, "1", "line one\nline two, with \"quotes\"", CardLayout::Auto},
          {3, "2", "next", CardLayout::Auto}},
         0},
        {"semicolons from a European spreadsheet",
         "Table;Message\n3;\"Bonne soirée, à tous\"\n",
         MessageListFormat::Csv,
         {{2, "3", "Bonne soirée, à tous", CardLayout::Auto}},
         0},
        {"blank rows counted",
         "1,a\n\n , \n2,b",
         MessageListFormat::Csv,
         {{1, "1", "a", CardLayout::Auto}, {4, "2", "b", CardLayout::Auto}},
         2},
        {"plain lines get the import label",
         "Hello, world\n\nΓεια σας\n",
         MessageListFormat::Lines,
         {{1, "Import", "Hello, world", CardLayout::Auto},
          {3, "Import", "Γεια σας", CardLayout::Auto}},
         1},
    };
    for (const auto& c : cases) {
        const MessageList list = readMessageList(c.bytes, c.format);
        EXPECT_EQ(list.messages, c.messages) << c.name;
        EXPECT_TRUE(list.refused.empty()) << c.name;
        EXPECT_EQ(list.blankLines, c.blankLines) << c.name;
    }
}

TEST(MessageList, ReportsEveryLineTheDeskWouldRefuse) {
    // One character past the limit of 1000, the smallest length that must be refused.
    const std::string tooLong(1001, 'x');
    const std::string bytes = "table,message,layout\n"
                              ",no table\n"
                              "4,   \n"
                              "5\n"
                              "6," +
                              tooLong +
                              "\n"
                              "7,hi,sideways\n"
                              "8,\xC3\x28 broken\n"
                              "9,a,auto,extra\n"
                              "10,fine,SIDE\n"
                              "11,\"never closed\n";
    const MessageList list = readMessageList(bytes, MessageListFormat::Csv);
    // A refusal quotes its line cut to 80 characters and an ellipsis: "6," and 78 of the x's. A
    // broken byte is quoted as the replacement character, so the report itself stays valid UTF-8.
    // The unclosed quote swallows the rest of the file, which is why its quoted text keeps the
    // final newline.
    const Refusals expected = {
        {2, ",no table", "the table is empty"},
        {3, "4,   ", "the message is empty"},
        {4, "5", "a line needs a table and a message"},
        {5, "6," + std::string(78, 'x') + "…", "the message has 1001 characters, at most 1000 fit"},
        {6, "7,hi,sideways", "unknown layout \"sideways\" (use auto, side or stacked)"},
        {7, "8,\xEF\xBF\xBD( broken", "not UTF-8 text"},
        {8, "9,a,auto,extra", "more than three columns (table, message, layout)"},
        {10, "11,\"never closed\n", "a quote is opened and never closed"},
    };
    EXPECT_EQ(list.refused, expected);
    EXPECT_EQ(list.messages, (Messages{{9, "10", "fine", CardLayout::Side}}));
}

TEST(MessageList, RefusesFilesThatAreNotUTF8) {
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    // The first literal is split so that the "a" is not read as another hex digit of \xFE. The
    // third case has no byte order mark, so the zero bytes alone must give it away.
    for (const std::string& bytes :
         {std::string("\xFF\xFE"
                      "a\0,\0b\0",
                      8),
          std::string("\xFE\xFF\0a\0,\0b", 8), std::string("a\0,\0b\0\n\0", 8)}) {
        try {
            readMessageList(bytes, MessageListFormat::Csv);
            // Without this, a call that throws nothing would let the test pass.
            ADD_FAILURE() << "accepted a wide file";
        } catch (const ShowError& error) {
            EXPECT_EQ(error.kind(), ShowError::Kind::BadRequest);
            EXPECT_STREQ(error.what(), LIST_NOT_UTF8_MESSAGE);
        }
    }
}

TEST(MessageList, FormatFollowsTheFileName) {
    EXPECT_EQ(messageListFormatFor("night.CSV"), MessageListFormat::Csv);
    EXPECT_EQ(messageListFormatFor("/home/desk/toasts.csv"), MessageListFormat::Csv);
    EXPECT_EQ(messageListFormatFor("toasts.txt"), MessageListFormat::Lines);
    // A bare "csv" is a name without an extension, so it falls to plain lines.
    EXPECT_EQ(messageListFormatFor("csv"), MessageListFormat::Lines);
}

} // namespace
} // namespace ambertide
