/*
 * Builds the night's CSV as one string in memory. nightCsv walks the items in the order given and
 * gathers each one's columns as plain text. csvField then makes every column fit for a CSV cell.
 * The helpers above it turn absent times and absent files into text, and nothing is kept between
 * calls.
 */
#include "export/local_time.hpp"
#include "export/night_export.hpp"

namespace ambertide {
namespace {

// Spreadsheets run a cell that starts like a formula: a guest's "=HYPERLINK(…)" must stay text.
bool looksLikeFormula(const std::string& text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string::npos;
}

// The apostrophe goes in before the check for quoting, so it ends up inside the quotes: `=1,2`
// becomes `"'=1,2"`. A plain `-5` becomes `'-5`.
std::string csvField(const std::string& value) {
    const std::string text = looksLikeFormula(value) ? "'" + value : value;
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside a quoted field is doubled: `say "hi"` becomes `"say ""hi"""`.
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::string localTime(const std::optional<std::string>& stamp) {
    return localTimeText(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Until when a message was on air: its last change once it left the surfaces.
std::optional<std::string> shownUntil(const QueueItem& item) {
    const bool left =
        item.status == QueueItemStatus::Expired || item.status == QueueItemStatus::Canceled;
    // Without a sent time the cell stays empty, so an item canceled before it was sent shows no
    // end.
    return item.sentAt && left ? std::optional(item.updatedAt) : std::nullopt;
}

std::string joinedFiles(const AiredFiles& files) {
    std::string joined;
    // Pointers avoid copying the names. Empty names add no space: with no screen card, `a.png` and
    // `c.jpg` give `a.png c.jpg`.
    for (const std::string* name : {&files.wallCard, &files.screenCard, &files.photo}) {
        if (!name->empty()) {
            joined += (joined.empty() ? "" : " ") + *name;
        }
    }
    return joined;
}

} // namespace

std::string nightCsv(const std::vector<QueueItem>& items,
                     const std::map<std::string, AiredFiles>& files) {
    // The column names must keep the order of `row` below.
    std::string csv = "number,table,text,source,created,sent,shown until,status,files\r\n";
    std::size_t number = 0;
    for (const QueueItem& item : items) {
        const auto aired = files.find(item.id);
        const std::vector<std::string> row = {
            std::to_string(++number),
            item.tableNumber,
            item.message,
            std::string(toText(item.source)),
            localTime(item.createdAt),
            localTime(item.sentAt),
            localTime(shownUntil(item)),
            std::string(toText(item.status)),
            aired == files.end() ? std::string() : joinedFiles(aired->second),
        };
        // Every column passes through csvField, not only what guests typed, so a table number or a
        // status gets the same treatment.
        for (std::size_t column = 0; column < row.size(); ++column) {
            csv += (column == 0 ? "" : ",") + csvField(row[column]);
        }
        csv += "\r\n";
    }
    return csv;
}

} // namespace ambertide
