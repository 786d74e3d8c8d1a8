#pragma once
// The contact sheet of the night: every message that aired, as its card thumbnails with its table
// and time, eight to an A4 page.

#include <string>
#include <vector>

namespace ambertide {

struct SheetEntry {
    std::string table;
    std::string time; // as the sheet prints it
    std::string screenThumbnail;
    std::string wallThumbnail;
};

// Writes the PDF; returns its page count (one page saying so when nothing aired). Throws
// std::runtime_error when the file cannot be written.
int writeContactSheet(const std::vector<SheetEntry>& entries, const std::string& title,
                      const std::string& pdfPath);

} // namespace ambertide
