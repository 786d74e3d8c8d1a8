#pragma once
// A prepared list of messages, read from a CSV (`table,message[,layout]`) or a plain text file
// (one message a line), with every line the desk would refuse reported and why.

#include "core/enums.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

enum class MessageListFormat { Csv, Lines };

struct ListedMessage {
    std::size_t line = 0;
    std::string tableNumber;
    std::string message;
    CardLayout layout = CardLayout::Auto;

    bool operator==(const ListedMessage&) const = default;
};

struct RefusedLine {
    std::size_t line = 0;
    std::string text;
    std::string reason;

    bool operator==(const RefusedLine&) const = default;
};

struct MessageList {
    std::vector<ListedMessage> messages;
    std::vector<RefusedLine> refused;
    // Empty lines hold no message; they are counted, not refused.
    std::size_t blankLines = 0;
};

// The table label of plain text lines, which carry none of their own.
inline constexpr std::string_view LISTED_TABLE_LABEL = "Import";

// Said of a whole file that is not UTF-8 text.
inline constexpr const char* LIST_NOT_UTF8_MESSAGE =
    "Save the list as UTF-8 text (a CSV file or one message a line).";

// CSV for a name ending in .csv (any case), plain lines otherwise.
MessageListFormat messageListFormatFor(std::string_view fileName);

// Throws ShowError (bad request) with LIST_NOT_UTF8_MESSAGE for UTF-16 or UTF-32 files.
MessageList readMessageList(std::string_view bytes, MessageListFormat format);

// Why the desk would refuse this message, or empty when it would not.
std::string messageRefusal(std::string_view tableNumber, std::string_view message);

} // namespace ambertide
