/*
 * Turns the bytes of an uploaded photo into three files: the unchanged original, a display JPEG
 * and a thumbnail. processSync checks the pixel size of anything but HEIC, waits for one of two
 * process-wide slots, decodes and encodes in memory, and gives the slot back before it touches the
 * disk. File names join the cleaned upload name to a piece of a new UUID, and finished writes are
 * undone unless all succeed. processPhotoUpload runs the same path as a spawned task that owns its
 * input.
 */
#include "render/photo_processor.hpp"

#include "core/ids.hpp"
#include "core/text.hpp"
#include "render/image_io_utils.hpp"
#include "render/jpeg_codec.hpp"
#include "render/jpeg_intake.hpp"
#include "render/memory_policy.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <utility>
#include <vector>

namespace ambertide {

const std::map<std::string, std::string, std::less<>> MIME_EXT{
    {"image/jpeg", ".jpg"},  {"image/png", ".png"},   {"image/webp", ".webp"},
    {"image/heic", ".heic"}, {"image/heif", ".heif"},
};

namespace {

constexpr std::size_t MAX_BASE_LENGTH = 40;

// The last path extension of a name (with its dot), or nothing; a leading dot is a name.
std::string_view extensionOf(std::string_view name) {
    // Only the part after the last slash counts: "a.b/photo" and "x/.hidden" have no extension,
    // "photo.tar.gz" has ".gz", and "photo." has a bare ".".
    const auto slash = name.find_last_of('/');
    const auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return base.substr(dot);
}

// Plain ASCII ranges, independent of the locale; every byte of a multi-byte UTF-8 character fails
// the test, whether char is signed or not.
bool isSafe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

// For example "Café (1).jpg" loses ".jpg", and NFKD splits the é into "e" and a combining accent.
// The accent, space and bracket form one run, giving "Cafe_1_", which is trimmed to "Cafe_1".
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
    // When ICU fails, the raw bytes pass through the same filter, so the result is still plain
    // ASCII.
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
    // A lone "." does not count as an extension.
    if (ext.size() > 1) {
        return asciiLower(ext);
    }
    return ".img";
}

namespace {

// Intakes decoding at once. Each stays within its memory budget; bounding how many run together
// bounds the whole, when a crowd delivers large photos in the same moment.
constexpr int CONCURRENT_INTAKES = 2;

// A counting semaphore: acquire blocks while all slots are taken, and each acquire must be paired
// with one release.
class IntakeSlots {
public:
    void acquire() {
        std::unique_lock hold(lock);
        // The condition is tested again after each wake-up, because a wake-up can be spurious or a
        // newcomer may have taken the slot first.
        freed.wait(hold, [this] { return _busy < CONCURRENT_INTAKES; });
        ++_busy;
    }
    void release() {
        {
            std::lock_guard hold(lock);
            --_busy;
        }
        freed.notify_one();
    }

private:
    std::mutex lock;
    std::condition_variable freed;
    int _busy = 0;
};

// One instance shared by the whole process; the local static is built on first use, even when
// several threads arrive together.
IntakeSlots& intakeSlots() {
    static IntakeSlots slots;
    return slots;
}

// Holds one slot for the length of a scope, so it is returned when decoding throws too. Copying is
// ruled out because a copy would release the same slot twice.
class IntakeSlot {
public:
    IntakeSlot() { intakeSlots().acquire(); }
    ~IntakeSlot() { intakeSlots().release(); }
    IntakeSlot(const IntakeSlot&) = delete;
    IntakeSlot& operator=(const IntakeSlot&) = delete;
};

// The display image, decoded once. A HEIC upload that does not decode gets the HEIC message; one
// too large to decode is refused as too large.
QImage displayImage(std::string_view data, bool heic) {
    if (!heic) {
        return decodeUpright(data, DISPLAY_MAX_EDGE);
    }
    // For HEIC, every standard exception except TooLarge falls through to the throw at the end;
    // other formats keep the decoder's own error.
    try {
        return decodeUpright(data, DISPLAY_MAX_EDGE);
    } catch (const UnsupportedImageError& error) {
        if (error.kind() == UnsupportedImageError::Kind::TooLarge) {
            throw;
        }
    } catch (const std::exception&) {
    }
    throw UnsupportedImageError::heic(HEIC_MESSAGE);
}

// Most photos are YCbCr JPEGs: those go from planes to planes, never through RGB.
std::optional<detail::IntakeJpegs> planarIntake(std::string_view data) {
    // An empty result sends the caller down the QImage path.
    if (!detail::isJpeg(data)) {
        return std::nullopt;
    }
    return detail::intakeJpeg(
        data, {DISPLAY_MAX_EDGE, DISPLAY_QUALITY, THUMBNAIL_EDGE, THUMBNAIL_QUALITY});
}

// Files this intake has written, removed again unless it completes: a refused or failed photo
// leaves nothing behind.
class WrittenFiles {
public:
    WrittenFiles() = default;
    WrittenFiles(const WrittenFiles&) = delete;
    WrittenFiles& operator=(const WrittenFiles&) = delete;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // may be running while another exception unwinds.
    ~WrittenFiles() {
        for (const auto& path : paths) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
    // All at once: each write waits for its own file to reach the disk. The first failure is
    // reported once every write has ended.
    void writeAll(const std::vector<std::pair<std::filesystem::path, std::string_view>>& files) {
        // One char per file, not vector<bool>, whose packed bits would make jobs on different
        // threads write to the same byte.
        std::vector<char> done(files.size(), 0);
        std::vector<std::function<void()>> jobs;
        for (std::size_t i = 0; i < files.size(); ++i) {
            jobs.emplace_back([&, i] {
                writeAtomic(files[i].first, files[i].second);
                done[i] = 1;
            });
        }
        // Runs on success and on failure. If the second of three writes fails, the first and third
        // are still recorded, so the destructor removes them.
        const auto record = [&] {
            for (std::size_t i = 0; i < files.size(); ++i) {
                if (done[i] != 0) {
                    paths.push_back(files[i].first);
                }
            }
        };
        try {
            runParallel(std::move(jobs));
        } catch (...) {
            record();
            throw;
        }
        record();
    }
    void keep() { paths.clear(); }

private:
    std::vector<std::filesystem::path> paths;
};

} // namespace

ProcessedUpload PhotoProcessor::processSync(const std::filesystem::path& uploadsDir,
                                            const std::filesystem::path& processedDir,
                                            const std::filesystem::path& thumbnailsDir,
                                            const std::string& originalName,
                                            const std::string& mimeType, std::string_view data,
                                            std::int64_t sizeBytes) {
    // Comes before the image work so that its large buffers already fall under the setting.
    releaseLargeBuffersPromptly();
    const bool heic = looksLikeHeic(mimeType, originalName, data);
    if (!heic) {
        try {
            checkPhotoPixels(readUprightSize(data));
        } catch (const UnsupportedImageError&) {
            // Passed on unchanged to keep its own reason; any other failure to read the size
            // becomes "unreadable".
            throw;
        } catch (const std::exception&) {
            throw UnsupportedImageError::unreadable();
        }
    }

    // Everything is decoded and encoded before the first file is written.
    std::string displayJpeg;
    std::string thumbnailJpeg;
    int width = 0;
    int height = 0;
    {
        // The enclosing block ends the slot's life before the disk writes, so a slow disk does not
        // hold up another photo's decoding.
        const IntakeSlot slot;
        if (auto planar = planarIntake(data)) {
            displayJpeg = std::move(planar->display);
            thumbnailJpeg = std::move(planar->thumbnail);
            width = planar->width;
            height = planar->height;
        } else {
            // JPEG has no alpha channel, hence the flattening. The thumbnail is cut from this same
            // image, which saves a second decode.
            const QImage display = flattenedOnBlack(displayImage(data, heic));
            displayJpeg = jpegData(display, DISPLAY_QUALITY);
            thumbnailJpeg =
                jpegData(coverFitted(display, THUMBNAIL_EDGE, THUMBNAIL_EDGE), THUMBNAIL_QUALITY);
            width = display.width();
            height = display.height();
        }
    }

    ProcessedUpload upload;
    upload.id = newUUID();
    // The first 8 characters of the id keep equal upload names apart. With id piece 1a2b3c4d, a
    // PNG named "beach.png" becomes "beach-1a2b3c4d-original.png", "beach-1a2b3c4d.jpg" and
    // "beach-1a2b3c4d-thumb.jpg".
    const std::string base = sanitizeOriginalName(originalName) + "-" + upload.id.substr(0, 8);
    const std::string extension = originalExtension(mimeType, originalName);
    std::filesystem::create_directories(uploadsDir);
    std::filesystem::create_directories(processedDir);
    std::filesystem::create_directories(thumbnailsDir);
    const auto originalPath =
        std::filesystem::absolute(uploadsDir / (base + "-original" + extension));
    const auto displayPath = std::filesystem::absolute(processedDir / (base + ".jpg"));
    const auto thumbnailPath = std::filesystem::absolute(thumbnailsDir / (base + "-thumb.jpg"));

    WrittenFiles written;
    written.writeAll(
        {{originalPath, data}, {displayPath, displayJpeg}, {thumbnailPath, thumbnailJpeg}});
    // Reached only when all three writes succeeded; from here the destructor has nothing to
    // remove.
    written.keep();

    upload.originalFilename = originalName;
    // Names the display JPEG, not the original; width and height below are likewise those of the
    // display image.
    upload.storageFilename = base + ".jpg";
    upload.mimeType = mimeType;
    upload.sizeBytes = sizeBytes;
    upload.width = width;
    upload.height = height;
    upload.localOriginalPath = originalPath.string();
    upload.localDisplayPath = displayPath.string();
    upload.localThumbnailPath = thumbnailPath.string();
    return upload;
}

Task<ProcessedUpload> PhotoProcessor::processPhotoUpload(PhotoUploadInput input) {
    // The task owns the moved input, so the view of `input.data` given to processSync stays valid
    // after the caller has returned.
    return spawn([input = std::move(input)] {
        return processSync(input.uploadsDir, input.processedDir, input.thumbnailsDir,
                           input.originalName, input.mimeType, input.data, input.sizeBytes);
    });
}

} // namespace ambertide
