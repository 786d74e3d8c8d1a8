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

MultipartPart* firstNamed(std::vector<MultipartPart>& parts, std::string_view name) {
    for (MultipartPart& part : parts) {
        if (part.name && *part.name == name) {
            return &part;
        }
    }
    return nullptr;
}

} // namespace

std::variant<DeliveryRequest, HTTPResponse> checkDelivery(const HTTPRequest& request,
                                                          const AppConfig& config) {
    const std::int64_t photoLimit = config.maxUploadSizeBytes;
    if (static_cast<std::uint64_t>(request.body.size()) >
        static_cast<std::uint64_t>(photoLimit + DELIVERY_OVERHEAD_BYTES)) {
        return errorAnswer(413, REQUEST_TOO_LARGE_MESSAGE);
    }
    std::vector<MultipartPart> parts;
    try {
        parts = MultipartParser::parse(request.header("content-type"), request.body);
    } catch (const MultipartError& error) {
        return errorAnswer(400, error.what());
    } catch (const std::exception&) {
        return errorAnswer(400, "Malformed multipart body");
    }
    const MultipartPart* message = firstNamed(parts, "message");
    const MultipartPart* layoutPart = firstNamed(parts, "layout");
    const MultipartPart* tablePart = firstNamed(parts, "table");
    MultipartPart* photo = firstNamed(parts, "photo");

    if (!message || !isValidUTF8(message->body)) {
        return errorAnswer(400, "message is required");
    }
    CardLayout layout = CardLayout::Auto;
    if (layoutPart && isValidUTF8(layoutPart->body)) {
        const auto named = enumFromText<CardLayout>(trimWhitespace(layoutPart->body));
        if (!named) {
            return errorAnswer(400, "layout must be one of auto, side, stacked");
        }
        layout = *named;
    }
    // Optional: a phone that names no table (or not as text) sends as "LAN".
    std::string table =
        tablePart && isValidUTF8(tablePart->body) ? trimWhitespace(tablePart->body) : std::string();
    if (utf16Length(table) > MAX_TABLE_UNITS) {
        return errorAnswer(400, "table must be at most 40 characters");
    }
    std::string text = trimWhitespace(message->body);
    const std::size_t units = utf16Length(text);
    // A message of invisible characters alone would make a blank card.
    if (units < 1 || units > MAX_MESSAGE_UNITS || !hasVisibleCharacter(text)) {
        return errorAnswer(400, "message must be 1-1000 characters after trim");
    }
    if (!photo || !photo->contentType || photo->body.empty()) {
        return errorAnswer(400, "Missing file");
    }
    // Parameters such as a charset say nothing about the image.
    if (!allowedMimes.contains(mediaTypeOf(*photo->contentType))) {
        return errorAnswer(415, "Use a JPG, PNG or WebP photo.");
    }
    if (static_cast<std::uint64_t>(photo->body.size()) > static_cast<std::uint64_t>(photoLimit)) {
        const auto megabytes = std::llround(static_cast<double>(photoLimit) / 1048576.0);
        return errorAnswer(413, "Photo is too large. The limit is " + std::to_string(megabytes) +
                                    " MB.");
    }
    DeliveryRequest delivery{std::move(text), layout, photo->filename,
                             std::string(withoutParameters(*photo->contentType)),
                             std::move(photo->body)};
    if (!table.empty()) {
        delivery.tableNumber = std::move(table);
    }
    return delivery;
}

void spillPhoto(DeliveryRequest& delivery, const std::string& folder) {
    if (folder.empty() || !delivery.photoData || delivery.photoData->size() < SPILLED_FROM_BYTES) {
        return;
    }
    // Hidden, and without a photo row: a file a kill leaves behind goes at the next start.
    const std::string path = (std::filesystem::path(folder) / (".incoming-" + newUUID())).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    std::string_view rest = *delivery.photoData;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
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
