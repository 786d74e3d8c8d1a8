// Splits a complete multipart/form-data body into its parts. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

struct MultipartPart {
    std::optional<std::string> name;
    std::optional<std::string> filename;
    std::optional<std::string> contentType; // as sent, trimmed
    std::string body;                       // exactly as sent

    bool operator==(const MultipartPart&) const = default;
};

class ReceivedBody;

// Where one part's body lies in the whole body, with the part's head.
struct MultipartPlace {
    std::optional<std::string> name;
    std::optional<std::string> filename;
    std::optional<std::string> contentType; // as sent, trimmed
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

class MultipartError : public std::runtime_error {
public:
    enum class Kind { notMultipart, malformed };

    explicit MultipartError(Kind kind);
    Kind kind() const { return errorKind; }

private:
    Kind errorKind;
};

struct MultipartParser {
    // The parts in body order; throws MultipartError.
    static std::vector<MultipartPart> parse(const std::optional<std::string>& contentTypeHeader,
                                            std::string_view body);
    // Where the parts lie, in body order, without copying a part's body; throws MultipartError.
    // A body in a file is searched a piece at a time, so a large upload is never read in whole.
    static std::vector<MultipartPlace> locate(const std::optional<std::string>& contentTypeHeader,
                                              std::string_view body);
    static std::vector<MultipartPlace> locate(const std::optional<std::string>& contentTypeHeader,
                                              const ReceivedBody& body);
    // None when the part has no blank line after its head or its head is not UTF-8.
    static std::optional<MultipartPart> parsePart(std::string_view bytes);
    // The quoted `key="..."` parameter found anywhere in a Content-Disposition value.
    static std::optional<std::string> dispositionParameter(std::string_view value,
                                                           std::string_view key);
    // Whether `body` holds `prefix` at `position`; false before the start or past the end.
    static bool starts(std::string_view body, std::string_view prefix, std::ptrdiff_t position);
};

} // namespace ambertide
