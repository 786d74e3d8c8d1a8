#pragma once
// Intake of uploaded photos: the original, an upright display JPEG and a square thumbnail.
// Stateless: `processSync` blocks and touches only its own new files, so any number may run at
// once; `processPhotoUpload` runs it on its own background thread.

#include "core/concurrency.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace ambertide {

struct ProcessedUpload {
    std::string id;
    std::string originalFilename;
    std::string storageFilename;
    std::string mimeType;
    std::int64_t sizeBytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string localOriginalPath;
    std::string localDisplayPath;
    std::string localThumbnailPath;

    bool operator==(const ProcessedUpload&) const = default;
};

struct PhotoUploadInput {
    std::filesystem::path uploadsDir;
    std::filesystem::path processedDir;
    std::filesystem::path thumbnailsDir;
    std::string originalName;
    std::string mimeType;
    std::string data;
    std::int64_t sizeBytes = 0;
};

// Extension of the original by lower-cased MIME type.
extern const std::map<std::string, std::string, std::less<>> MIME_EXT;

inline constexpr const char* HEIC_MESSAGE =
    "HEIC photos can't be used. On iPhone pick the photo from the Photos library (Safari "
    "converts it), or set Settings > Camera > Formats to Most Compatible.";
inline constexpr int DISPLAY_MAX_EDGE = 4096;
inline constexpr int THUMBNAIL_EDGE = 360;
inline constexpr int DISPLAY_QUALITY = 92;
inline constexpr int THUMBNAIL_QUALITY = 82;

// A safe base name: extension removed, NFKD, runs outside [A-Za-z0-9_-] as one "_", no "_" at
// either end, at most 40 characters, "photo" when nothing is left.
std::string sanitizeOriginalName(std::string_view name);

// The extension for the original: by MIME type, else the name's own, else ".img".
std::string originalExtension(std::string_view mimeType, std::string_view originalName);

class PhotoProcessor {
public:
    // Fails with UnsupportedImageError, ShowError internalError or a file-system error.
    static ProcessedUpload processSync(const std::filesystem::path& uploadsDir,
                                       const std::filesystem::path& processedDir,
                                       const std::filesystem::path& thumbnailsDir,
                                       const std::string& originalName, const std::string& mimeType,
                                       std::string_view data, std::int64_t sizeBytes);

    // Runs `processSync` as a task of its own; its `get` gives the result or the error.
    static Task<ProcessedUpload> processPhotoUpload(PhotoUploadInput input);
};

} // namespace ambertide
