/*
 * Turns an upload into a delivery or a refusal, and the outcome of handing it on into an answer. A
 * small reader hides whether the body lies in memory or in a file. The check bounds the total
 * size, locates the parts, then judges message, layout, table and photo in that order, so the
 * first problem found decides the answer. A photo in a body file is passed on as path, offset and
 * length, so that file has to outlive its use; a large one in memory can be spilled to disk
 * afterwards.
 */
#include "lan/delivery.hpp"

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "http/multipart_parser.hpp"
#include "lan/error_texts.hpp"
#include "lan/request_checks.hpp"
#include "render/image_checks.hpp"
#include "state/show_operations.hpp"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace ambertide {

namespace {

constexpr std::size_t MAX_MESSAGE_UNITS = 1000;
constexpr std::size_t MAX_TABLE_UNITS = 40;
// Far above what a valid text field can take, so a longer one is refused without being read.
constexpr std::uint64_t MAX_FIELD_BYTES = 65536;

// A missing part is not too long, which lets callers word the two refusals differently.
bool tooLong(const MultipartPlace* place) {
    return place && place->length > MAX_FIELD_BYTES;
}

// When a field is repeated, the first part of that name wins. The result points into the vector,
// which must stay alive and unchanged while the pointer is in use.
const MultipartPlace* firstNamed(const std::vector<MultipartPlace>& places, std::string_view name) {
    for (const MultipartPlace& place : places) {
        if (place.name && *place.name == name) {
            return &place;
        }
    }
    return nullptr;
}

// The body's parts, read from memory or from the file the server wrote it to.
class DeliveryBody {
public:
    explicit DeliveryBody(const HTTPRequest& request) : http(request) {}

    std::uint64_t size() const { return http.bodyFile ? http.bodyFile->size() : http.body.size(); }
    std::vector<MultipartPlace> locate() const {
        const auto type = http.header("content-type");
        return http.bodyFile ? MultipartParser::locate(type, *http.bodyFile)
                             : MultipartParser::locate(type, http.body);
    }
    // A text field's bytes; none when it is missing, not UTF-8 or too long to be valid.
    std::optional<std::string> text(const MultipartPlace* place) const {
        if (!place || tooLong(place)) {
            return std::nullopt;
        }
        std::string bytes = read(*place);
        return isValidUTF8(bytes) ? std::optional(std::move(bytes)) : std::nullopt;
    }
    // The photo stays where it lies when the body is in a file: intake reads it there.
    void takePhoto(const MultipartPlace& place, DeliveryRequest& delivery) const {
        if (http.bodyFile) {
            delivery.photoFile = http.bodyFile->path();
            delivery.photoFileOffset = place.offset;
            delivery.photoFileLength = place.length;
        } else {
            delivery.photoData = read(place);
        }
    }

private:
    std::string read(const MultipartPlace& place) const {
        const auto length = static_cast<std::size_t>(place.length);
        return http.bodyFile ? http.bodyFile->read(place.offset, length)
                             : http.body.substr(static_cast<std::size_t>(place.offset), length);
    }

    // Only a reference, so the request must outlive this reader.
    const HTTPRequest& http;
};

} // namespace

std::variant<DeliveryRequest, HTTPResponse> checkDelivery(const HTTPRequest& request,
                                                          const AppConfig& config) {
    const std::int64_t photoLimit = config.maxUploadSizeBytes;
    const DeliveryBody body(request);
    // With a photo limit of 10485760 bytes, a body of up to 12582912 bytes passes; a larger one is
    // refused before it is parsed.
    if (body.size() > static_cast<std::uint64_t>(photoLimit + DELIVERY_OVERHEAD_BYTES)) {
        return errorAnswer(413, REQUEST_TOO_LARGE_MESSAGE);
    }
    std::vector<MultipartPlace> parts;
    try {
        parts = body.locate();
    } catch (const MultipartError& error) {
        // Only the parser's own errors reach the phone in their own words; other failures get a
        // fixed text.
        return errorAnswer(400, error.what());
    } catch (const std::exception&) {
        return errorAnswer(400, "Malformed multipart body");
    }
    const MultipartPlace* messagePart = firstNamed(parts, "message");
    const MultipartPlace* layoutPart = firstNamed(parts, "layout");
    const MultipartPlace* tablePart = firstNamed(parts, "table");
    const MultipartPlace* photo = firstNamed(parts, "photo");

    const std::optional<std::string> message = body.text(messagePart);
    if (!message) {
        // A message too long to be valid is refused as one.
        return tooLong(messagePart)
                   ? errorAnswer(400, "message must be 1-1000 characters after trim")
                   : errorAnswer(400, "message is required");
    }
    CardLayout layout = CardLayout::Auto;
    // A layout that is absent or not UTF-8 keeps Auto. An overlong one has no text either, but
    // still enters the branch and is refused like an unknown name.
    if (const auto named = body.text(layoutPart); named || tooLong(layoutPart)) {
        const auto chosen = named ? enumFromText<CardLayout>(trimWhitespace(*named)) : std::nullopt;
        if (!chosen) {
            return errorAnswer(400, "layout must be one of auto, side, stacked");
        }
        layout = *chosen;
    }
    // Optional: a phone that names no table (or not as text) sends as "LAN".
    const std::optional<std::string> tableText = body.text(tablePart);
    std::string table = tableText ? trimWhitespace(*tableText) : std::string();
    // An overlong field was not read and counts zero units here, so the second test is the one
    // that refuses it.
    if (utf16Length(table) > MAX_TABLE_UNITS || tooLong(tablePart)) {
        return errorAnswer(400, "table must be at most 40 characters");
    }
    std::string text = trimWhitespace(*message);
    // Counted after trimming and in UTF-16 units, so a character outside the basic plane, such as
    // U+1F600, takes two of the 1000.
    const std::size_t units = utf16Length(text);
    // A message of invisible characters alone would make a blank card.
    if (units < 1 || units > MAX_MESSAGE_UNITS || !hasVisibleCharacter(text)) {
        return errorAnswer(400, "message must be 1-1000 characters after trim");
    }
    if (!photo || !photo->contentType || photo->length == 0) {
        return errorAnswer(400, "Missing file");
    }
    // Parameters such as a charset say nothing about the image.
    if (!allowedMimes.contains(mediaTypeOf(*photo->contentType))) {
        return errorAnswer(415, "Use a JPG, PNG or WebP photo.");
    }
    // The bound on the whole body leaves room for framing, so a photo somewhat over its own limit
    // can get this far. A limit of 10485760 bytes is reported as 10 MB.
    if (photo->length > static_cast<std::uint64_t>(photoLimit)) {
        const auto megabytes = std::llround(static_cast<double>(photoLimit) / 1048576.0);
        return errorAnswer(413, "Photo is too large. The limit is " + std::to_string(megabytes) +
                                    " MB.");
    }
    DeliveryRequest delivery{std::move(text), layout, photo->filename,
                             std::string(withoutParameters(*photo->contentType)), std::nullopt};
    body.takePhoto(*photo, delivery);
    if (!table.empty()) {
        delivery.tableNumber = std::move(table);
    }
    return delivery;
}

void spillPhoto(DeliveryRequest& delivery, const std::string& folder) {
    // A photo taken from a body file leaves photoData empty, so such a delivery passes through
    // unchanged.
    if (folder.empty() || !delivery.photoData || delivery.photoData->size() < SPILLED_FROM_BYTES) {
        return;
    }
    // Hidden, and without a photo row: a file a kill leaves behind goes at the next start.
    const std::string path = (std::filesystem::path(folder) / (".incoming-" + newUUID())).string();
    // O_EXCL fails on an existing name instead of overwriting it, and mode 0600 keeps other users
    // from reading the photo.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    std::string_view rest = *delivery.photoData;
    while (!rest.empty()) {
        // One write may take only part of the bytes, so the view moves past what was taken and the
        // loop goes on. An error other than an interruption leaves the rest non-empty, which marks
        // the file as incomplete below.
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // Closing can report a failure that no write did, so it counts too before the copy in memory
    // is given up.
    const bool closed = ::close(fd) == 0;
    if (!rest.empty() || !closed) {
        ::unlink(path.c_str());
        return;
    }
    delivery.photoData.reset();
    delivery.photoFile = path;
}

HTTPResponse deliveryAccepted(const DeliveryResult& result) {
    if (result.id.empty()) {
        return errorAnswer(503, SHOW_STOPPING_MESSAGE);
    }
    return HTTPResponse::json(202, {{"id", result.id}});
}

HTTPResponse deliveryFailed(const std::exception_ptr& error) {
    int status = statusCode(error);
    if (error) {
        // Only rethrowing reveals the type behind the pointer. A null pointer must not be
        // rethrown, hence the test before it.
        try {
            std::rethrow_exception(error);
        } catch (const UnsupportedImageError&) {
            status = 415;
        } catch (...) {
        }
    }
    return failureAnswer(status, error);
}

} // namespace ambertide
