#include "render/photo_processor.hpp"

#include "core/ids.hpp"
#include "core/text.hpp"
#include "render/image_io_utils.hpp"
#include "render/memory_policy.hpp"

#include <algorithm>
#include <cmath>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace ambertide {

const std::map<std::string, std::string, std::less<>> MIME_EXT{
    {"image/jpeg", ".jpg"},  {"image/png", ".png"},   {"image/webp", ".webp"},
    {"image/heic", ".heic"}, {"image/heif", ".heif"},
};

namespace {

constexpr std::size_t MAX_BASE_LENGTH = 40;

// The last path extension of a name (with its dot), or nothing; a leading dot is a name.
std::string_view extensionOf(std::string_view name) {
    const auto slash = name.find_last_of('/');
    const auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return base.substr(dot);
}

bool isSafe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

std::string sanitizeOriginalName(std::string_view name) {
    std::string_view stem = name;
    if (const auto ext = extensionOf(name); !ext.empty()) {
        stem = name.substr(0, name.size() - ext.size());
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    std::string decomposed;
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(stem.data(), static_cast<int32_t>(stem.size())));
    if (U_SUCCESS(status)) {
        nfkd->normalize(unicode, status).toUTF8String(decomposed);
    }
    if (U_FAILURE(status)) {
        decomposed.assign(stem);
    }
    std::string safe;
    bool inRun = false;
    for (const char c : decomposed) {
        if (isSafe(c)) {
            safe.push_back(c);
            inRun = false;
        } else if (!inRun) {
            safe.push_back('_');
            inRun = true;
        }
    }
    const auto first = safe.find_first_not_of('_');
    if (first == std::string::npos) {
        return "photo";
    }
    safe = safe.substr(first, safe.find_last_not_of('_') - first + 1);
    if (safe.size() > MAX_BASE_LENGTH) {
        safe.resize(MAX_BASE_LENGTH);
    }
    return safe;
}

std::string originalExtension(std::string_view mimeType, std::string_view originalName) {
    if (const auto found = MIME_EXT.find(asciiLower(mimeType)); found != MIME_EXT.end()) {
        return found->second;
    }
    const auto ext = extensionOf(originalName);
    if (ext.size() > 1) {
        return asciiLower(ext);
    }
    return ".img";
}

ProcessedUpload PhotoProcessor::processSync(const std::filesystem::path& uploadsDir,
                                            const std::filesystem::path& processedDir,
                                            const std::filesystem::path& thumbnailsDir,
                                            const std::string& originalName,
                                            const std::string& mimeType, std::string_view data,
                                            std::int64_t sizeBytes) {
    releaseLargeBuffersPromptly();
    if (looksLikeHeic(mimeType, originalName, data)) {
        try {
            (void)decodeUpright(data, 16);
        } catch (const std::exception&) {
            throw UnsupportedImageError::heic(HEIC_MESSAGE);
        }
    }
    try {
        (void)readUprightSize(data);
    } catch (const UnsupportedImageError&) {
        throw;
    } catch (const std::exception&) {
        throw UnsupportedImageError::unreadable();
    }

    ProcessedUpload upload;
    upload.id = newUUID();
    const std::string base = sanitizeOriginalName(originalName) + "-" + upload.id.substr(0, 8);
    const std::string extension = originalExtension(mimeType, originalName);
    std::filesystem::create_directories(uploadsDir);
    std::filesystem::create_directories(processedDir);
    std::filesystem::create_directories(thumbnailsDir);
    const auto originalPath =
        std::filesystem::absolute(uploadsDir / (base + "-original" + extension));
    const auto displayPath = std::filesystem::absolute(processedDir / (base + ".jpg"));
    const auto thumbnailPath = std::filesystem::absolute(thumbnailsDir / (base + "-thumb.jpg"));

    writeAtomic(originalPath, data);
    const QImage display = flattenedOnBlack(decodeUpright(data, DISPLAY_MAX_EDGE));
    writeAtomic(displayPath, jpegData(display, DISPLAY_QUALITY));
    writeAtomic(thumbnailPath,
                jpegData(coverFitted(display, THUMBNAIL_EDGE, THUMBNAIL_EDGE), THUMBNAIL_QUALITY));

    upload.originalFilename = originalName;
    upload.storageFilename = base + ".jpg";
    upload.mimeType = mimeType;
    upload.sizeBytes = sizeBytes;
    upload.width = display.width();
    upload.height = display.height();
    upload.localOriginalPath = originalPath.string();
    upload.localDisplayPath = displayPath.string();
    upload.localThumbnailPath = thumbnailPath.string();
    return upload;
}

Task<ProcessedUpload> PhotoProcessor::processPhotoUpload(PhotoUploadInput input) {
    return spawn([input = std::move(input)] {
        return processSync(input.uploadsDir, input.processedDir, input.thumbnailsDir,
                           input.originalName, input.mimeType, input.data, input.sizeBytes);
    });
}

} // namespace ambertide
