#pragma once
// "Export the night": one ZIP with a CSV of every message of the show, the cards and photos of
// the messages that aired, and a PDF contact sheet of them. Files are read from disk while the
// archive is written, so no card or photo is held in memory.

#include "core/records.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ambertide {

struct NightRecord {
    std::vector<QueueItem> items; // every message of the show, oldest first
    std::map<std::string, PhotoAsset> photos;
    std::string cardsDir;
};

// What the archive holds of one message that aired, as names inside it.
struct AiredFiles {
    std::string wallCard;
    std::string screenCard;
    std::string photo;
};

// Fraction done, 0 to 1, called from the writing thread.
using ExportProgress = std::function<void(double)>;

// Said when the archive cannot be written; the reason follows.
inline constexpr const char* EXPORT_FAILED_MESSAGE = "Could not write the export: ";

// Throws ShowError (internal) with EXPORT_FAILED_MESSAGE; a partial archive is removed.
void writeNightArchive(const NightRecord& night, const std::string& zipPath,
                       const ExportProgress& progress);

// The CSV, a header and one row per item; `files` holds the aired ones' entries by item id.
std::string nightCsv(const std::vector<QueueItem>& items,
                     const std::map<std::string, AiredFiles>& files);

} // namespace ambertide
