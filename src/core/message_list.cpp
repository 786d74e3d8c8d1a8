/*
 * Turns the bytes of a prepared list into messages, refused lines and a count of blank ones.
 * readMessageList turns away wide encodings, drops a UTF-8 mark, then has csvRecords or
 * plainRecords cut the text into Records of one shape, so a single loop judges both formats. Each
 * Record is tested as blank, as the CSV header, then for a refusal, and becomes a message when
 * none applies. A wrong encoding throws for the whole list, while a bad line is reported and the
 * loop goes on.
 */
#include "core/message_list.hpp"

#include "core/errors.hpp"
#include "core/text.hpp"

#include <optional>

namespace ambertide {
namespace {

// Counted by utf16Length after trimming. The text in messageRefusal spells the number out, so both
// change together.
constexpr std::size_t MESSAGE_LIMIT = 1000;
constexpr std::size_t QUOTED_TEXT_LIMIT = 80;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// One logical line: `line` is where it starts, counted from 1, `raw` its text for the report,
// `fields` its columns with the quotes resolved.
struct Record {
    std::size_t line = 0;
    std::string raw;
    std::vector<std::string> fields;
    bool unclosedQuote = false;
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

void refuseWideEncodings(std::string_view bytes) {
    // The lengths are explicit because the last mark starts with NUL, which would end a plain
    // literal at once. The little-endian UTF-32 mark, FF FE 00 00, is caught by the first entry.
    for (std::string_view bom : {std::string_view("\xFF\xFE", 2), std::string_view("\xFE\xFF", 2),
                                 std::string_view("\x00\x00\xFE\xFF", 4)}) {
        if (startsWith(bytes, bom)) {
            throw ShowError::badRequest(LIST_NOT_UTF8_MESSAGE);
        }
    }
    // UTF-16 without a mark still shows itself by NUL bytes between ASCII letters.
    if (bytes.find('\0') != std::string_view::npos) {
        throw ShowError::badRequest(LIST_NOT_UTF8_MESSAGE);
    }
}

// Spreadsheets save with commas, or with semicolons or tabs where the comma is the decimal mark.
char separatorOf(std::string_view firstLine) {
    std::size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (char c : firstLine) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            commas += c == ',';
            semicolons += c == ';';
            tabs += c == '\t';
        }
    }
    // One comma outside quotes settles for the comma. The line "Table 4, left";Hi with its first
    // field quoted has none outside, so its semicolon wins.
    if (commas == 0 && semicolons > 0) {
        return ';';
    }
    if (commas == 0 && tabs > 0) {
        return '\t';
    }
    return ',';
}

// Quoted fields may hold separators, doubled quotes and line breaks.
std::vector<Record> csvRecords(std::string_view text) {
    const char separator = separatorOf(text.substr(0, text.find('\n')));
    std::vector<Record> records;
    std::size_t line = 1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Record record;
        record.line = line;
        std::string field;
        bool quoted = false;
        const std::size_t start = pos;
        for (; pos < text.size(); ++pos) {
            const char c = text[pos];
            if (quoted) {
                // A doubled quote must be tested before a closing one: the quoted field "say
                // ""hi""" reads as say "hi".
                if (c == '"' && pos + 1 < text.size() && text[pos + 1] == '"') {
                    field += '"';
                    ++pos;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    line += c == '\n';
                    field += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == separator) {
                record.fields.push_back(std::move(field));
                field.clear();
            } else if (c == '\n') {
                break;
            } else if (c != '\r') {
                field += c;
            }
        }
        record.raw = std::string(text.substr(start, pos - start));
        record.fields.push_back(std::move(field));
        // Still inside quotes here means the text ran out, so this record has swallowed everything
        // after the open quote.
        record.unclosedQuote = quoted;
        records.push_back(std::move(record));
        ++line;
        // Steps over the line break. When that was the last byte the outer loop ends, so a final
        // break adds no empty record.
        ++pos;
    }
    return records;
}

std::vector<Record> plainRecords(std::string_view text) {
    std::vector<Record> records;
    std::size_t line = 1;
    for (const std::string& piece : splitText(std::string(text), '\n')) {
        Record record;
        record.line = line++;
        record.raw = piece;
        if (!record.raw.empty() && record.raw.back() == '\r') {
            record.raw.pop_back();
        }
        // The fixed label fills the table column, so these lines pass messageRefusal's table
        // check.
        record.fields = {std::string(LISTED_TABLE_LABEL), record.raw};
        records.push_back(std::move(record));
    }
    if (!records.empty() && records.back().raw.empty()) {
        records.pop_back(); // the final line break ends the last line, it starts no new one
    }
    return records;
}

bool isHeader(const Record& record) {
    return record.fields.size() >= 2 && asciiLower(trimWhitespace(record.fields[0])) == "table" &&
           asciiLower(trimWhitespace(record.fields[1])) == "message";
}

bool isBlank(const Record& record, MessageListFormat format) {
    // The label in the first field is not blank, so the loop over the fields would never find a
    // blank plain line.
    if (format == MessageListFormat::Lines) {
        return trimWhitespace(record.raw).empty();
    }
    for (const std::string& field : record.fields) {
        if (!trimWhitespace(field).empty()) {
            return false;
        }
    }
    return true;
}

// The line as the report quotes it: valid text, malformed bytes shown as U+FFFD, kept short.
std::string quotedText(const std::string& raw) {
    std::string text;
    std::size_t pos = 0;
    // The limit counts code points, not bytes. A malformed byte counts as one and moves on by one,
    // so decoding resumes at the next byte: a, FF, b is quoted as a, U+FFFD, b.
    for (std::size_t count = 0; pos < raw.size() && count < QUOTED_TEXT_LIMIT; ++count) {
        char32_t codePoint = 0;
        const std::size_t length = decodeUTF8At(raw, pos, codePoint);
        text += length == 0 ? std::string("\xEF\xBF\xBD") : raw.substr(pos, length);
        pos += length == 0 ? 1 : length;
    }
    if (pos < raw.size()) {
        text += "…";
    }
    return text;
}

// An empty field means Auto; no value means the word is unknown, which recordRefusal reports.
std::optional<CardLayout> layoutOf(const std::string& field) {
    const std::string text = asciiLower(trimWhitespace(field));
    return text.empty() ? CardLayout::Auto : enumFromText<CardLayout>(text);
}

std::string recordRefusal(const Record& record, MessageListFormat format) {
    // Comes first because the layout refusal below quotes the field, which must be valid text by
    // then. The column count must likewise be checked before fields[1] is read at the end.
    if (!isValidUTF8(record.raw)) {
        return "not UTF-8 text";
    }
    if (record.unclosedQuote) {
        return "a quote is opened and never closed";
    }
    if (format == MessageListFormat::Csv && record.fields.size() < 2) {
        return "a line needs a table and a message";
    }
    if (record.fields.size() > 3) {
        return "more than three columns (table, message, layout)";
    }
    if (record.fields.size() == 3 && !layoutOf(record.fields[2])) {
        return "unknown layout \"" + trimWhitespace(record.fields[2]) +
               "\" (use auto, side or stacked)";
    }
    return messageRefusal(record.fields[0], record.fields[1]);
}

} // namespace

MessageListFormat messageListFormatFor(std::string_view fileName) {
    const std::string lower = asciiLower(fileName);
    // The size test guards the subtraction, which would wrap round for a name shorter than four
    // characters.
    return lower.size() >= 4 && lower.substr(lower.size() - 4) == ".csv" ? MessageListFormat::Csv
                                                                         : MessageListFormat::Lines;
}

// The reasons carry no full stop, since checkedTemplates sets them into a sentence and adds its
// own.
std::string messageRefusal(std::string_view tableNumber, std::string_view message) {
    if (trimWhitespace(tableNumber).empty()) {
        return "the table is empty";
    }
    const std::string trimmed = trimWhitespace(message);
    if (trimmed.empty()) {
        return "the message is empty";
    }
    if (const std::size_t length = utf16Length(trimmed); length > MESSAGE_LIMIT) {
        return "the message has " + std::to_string(length) + " characters, at most 1000 fit";
    }
    return {};
}

MessageList readMessageList(std::string_view bytes, MessageListFormat format) {
    refuseWideEncodings(bytes);
    if (startsWith(bytes, UTF8_BOM)) {
        bytes.remove_prefix(UTF8_BOM.size());
    }
    const std::vector<Record> records =
        format == MessageListFormat::Csv ? csvRecords(bytes) : plainRecords(bytes);
    MessageList list;
    for (std::size_t index = 0; index < records.size(); ++index) {
        const Record& record = records[index];
        // A line holding just one quote mark has only empty fields, yet it is refused as unclosed,
        // not counted as blank.
        if (isBlank(record, format) && !record.unclosedQuote) {
            ++list.blankLines;
        } else if (format == MessageListFormat::Csv && index == 0 && isHeader(record)) {
            continue;
        } else if (std::string reason = recordRefusal(record, format); !reason.empty()) {
            list.refused.push_back({record.line, quotedText(record.raw), std::move(reason)});
        } else {
            // recordRefusal has already turned away unknown layouts, so the optional holds a value
            // here.
            const auto layout =
                record.fields.size() == 3 ? *layoutOf(record.fields[2]) : CardLayout::Auto;
            list.messages.push_back({record.line, trimWhitespace(record.fields[0]),
                                     trimWhitespace(record.fields[1]), layout});
        }
    }
    return list;
}

} // namespace ambertide
