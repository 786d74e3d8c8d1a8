/*
 * Finds the parts of a multipart/form-data body by searching for its boundary, in memory or in a
 * file behind one small reading interface. The walk goes from delimiter to delimiter and records
 * each part's head fields with the offset and length of its body; parsing into copies is a second
 * step over those places. A part with an unusable head is left out, while a missing boundary or
 * closing delimiter fails the whole body. Calls share no state.
 */
#include "http/multipart_parser.hpp"

#include "http/received_body.hpp"
#include "http/text_rules.hpp"

#include <algorithm>
#include <functional>

namespace ambertide {

namespace {

const char* messageFor(MultipartError::Kind kind) {
    switch (kind) {
    case MultipartError::Kind::notMultipart:
        return "Use multipart/form-data with a message and an optional photo.";
    case MultipartError::Kind::malformed:
        break;
    }
    return "Malformed multipart body";
}

// Takes the first non-empty piece between semicolons after `boundary=`, then trims it and removes
// one pair of quotes: `boundary="ab"; x=1` gives `ab`.
std::string boundaryFrom(const std::string& header) {
    constexpr std::string_view KEY = "boundary=";
    const std::size_t found = header.find(KEY);
    if (found == std::string::npos) {
        throw MultipartError(MultipartError::Kind::malformed);
    }
    const std::string_view rest = std::string_view(header).substr(found + KEY.size());
    std::string_view boundary = rest;
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        const std::size_t end = std::min(rest.find(';', pos), rest.size());
        if (end > pos) {
            boundary = rest.substr(pos, end - pos);
            break;
        }
        pos = end + 1;
    }
    boundary = detail::trimHorizontalSpace(boundary);
    // The size check keeps a lone quote from counting as both ends, which would make `size() - 2`
    // wrap around.
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    // With an empty boundary the delimiter would shrink to a line break and two dashes, which
    // ordinary content can contain.
    if (boundary.empty()) {
        throw MultipartError(MultipartError::Kind::malformed);
    }
    return std::string(boundary);
}

} // namespace

MultipartError::MultipartError(Kind kind) : std::runtime_error(messageFor(kind)), errorKind(kind) {}

// The signed position is tested before the cast, since a negative one would turn into a huge
// offset and make `substr` throw. A position equal to the size is allowed and matches only an
// empty prefix.
bool MultipartParser::starts(std::string_view body, std::string_view prefix,
                             std::ptrdiff_t position) {
    if (position < 0 || static_cast<std::size_t>(position) > body.size()) {
        return false;
    }
    return body.substr(static_cast<std::size_t>(position)).starts_with(prefix);
}

namespace {

// A part head longer than this is no head a form sends: such a part is skipped.
constexpr std::size_t MAX_PART_HEAD_BYTES = 65536;
constexpr std::size_t FILE_PIECE_BYTES = 262144;

// The bytes a body is searched in.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Where `needle` first starts at or after `from`; none when it does not.
    virtual std::optional<std::uint64_t> find(std::string_view needle,
                                              std::uint64_t from) const = 0;
    // Up to `length` bytes from `offset`.
    virtual std::string read(std::uint64_t offset, std::size_t length) const = 0;

    // Near the end `read` returns fewer bytes, so a prefix that is cut off compares unequal
    // instead of failing.
    bool startsAt(std::string_view prefix, std::uint64_t position) const {
        return position <= size() && read(position, prefix.size()) == prefix;
    }
};

std::optional<std::uint64_t> findIn(std::string_view bytes, std::string_view needle) {
    // Photos are megabytes long: searched with a skip table.
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    const auto found = std::search(bytes.begin(), bytes.end(), searcher);
    if (found == bytes.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(found - bytes.begin());
}

// Holds only a view, so the body must outlive it.
class MemorySource final : public Source {
public:
    explicit MemorySource(std::string_view body) : bytes(body) {}
    std::uint64_t size() const override { return bytes.size(); }
    std::optional<std::uint64_t> find(std::string_view needle, std::uint64_t from) const override {
        // `from` must not exceed the size, or `substr` throws. The match is relative to the cut
        // view, hence `from` is added back.
        const auto found = findIn(bytes.substr(static_cast<std::size_t>(from)), needle);
        return found ? std::optional(*found + from) : std::nullopt;
    }
    std::string read(std::uint64_t offset, std::size_t length) const override {
        return std::string(bytes.substr(static_cast<std::size_t>(offset), length));
    }

private:
    std::string_view bytes;
};

class FileSource final : public Source {
public:
    explicit FileSource(const ReceivedBody& body) : file(body) {}
    std::uint64_t size() const override { return file.size(); }
    // Piece by piece; consecutive pieces overlap by the needle's length less one.
    std::optional<std::uint64_t> find(std::string_view needle, std::uint64_t from) const override {
        // At least twice the needle, so that the step below stays positive. With a needle of 40
        // bytes the second piece starts at 262105: a match starting at 262104 still fits the first
        // piece, and the next possible one opens the second.
        const std::size_t piece = std::max(FILE_PIECE_BYTES, needle.size() * 2);
        for (std::uint64_t at = from; at < file.size(); at += piece - needle.size() + 1) {
            const std::string bytes = file.read(at, piece);
            if (const auto found = findIn(bytes, needle)) {
                return at + *found;
            }
            // A short piece reached the end of the file, so a further read could only repeat the
            // overlap.
            if (bytes.size() < piece) {
                break;
            }
        }
        return std::nullopt;
    }
    std::string read(std::uint64_t offset, std::size_t length) const override {
        return file.read(offset, length);
    }

private:
    const ReceivedBody& file;
};

// The head fields of a part; none when the head is not UTF-8.
std::optional<MultipartPlace> placeFromHead(std::string_view head) {
    if (!detail::isValidUTF8(head)) {
        return std::nullopt;
    }
    MultipartPlace place;
    std::size_t start = 0;
    while (start <= head.size()) {
        // The last line has no line break, so the end is clamped to the head's size; `start` then
        // lies past it and the loop ends.
        const std::size_t end = std::min(head.find("\r\n", start), head.size());
        const std::string_view line = head.substr(start, end - start);
        start = end + 2;
        const std::size_t colon = line.find(':');
        // A line without a colon, a name or anything after the colon is ignored; the head's other
        // lines still count.
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == line.size()) {
            continue;
        }
        const std::string name =
            detail::asciiLower(detail::trimHorizontalSpace(line.substr(0, colon)));
        const std::string_view value = detail::trimHorizontalSpace(line.substr(colon + 1));
        if (name == "content-type") {
            place.contentType = std::string(value);
        } else if (name == "content-disposition") {
            place.name = MultipartParser::dispositionParameter(value, "name");
            place.filename = MultipartParser::dispositionParameter(value, "filename");
        }
    }
    return place;
}

std::vector<MultipartPlace> locateIn(const std::optional<std::string>& contentTypeHeader,
                                     const Source& body) {
    if (!contentTypeHeader ||
        !detail::asciiLower(*contentTypeHeader).starts_with("multipart/form-data")) {
        throw MultipartError(MultipartError::Kind::notMultipart);
    }
    // Read from the header as sent, not from the lowercased copy, because boundaries are
    // case-sensitive.
    const std::string boundary = boundaryFrom(*contentTypeHeader);
    const std::string opening = "--" + boundary;
    // The line break before a later boundary belongs to the delimiter and so stays out of the
    // part's body. The opening one is searched without it, as it may be the first thing in the
    // body.
    const std::string delimiter = "\r\n--" + boundary;

    const auto openingAt = body.find(opening, 0);
    if (!openingAt) {
        throw MultipartError(MultipartError::Kind::malformed);
    }
    std::vector<MultipartPlace> places;
    std::uint64_t position = *openingAt + opening.size();
    while (true) {
        // `position` is just behind a boundary here; two dashes mark the closing one, and whatever
        // follows them is ignored.
        if (body.startsAt("--", position)) {
            return places;
        }
        std::uint64_t begin = position;
        if (body.startsAt("\r\n", position)) {
            begin = position + 2;
        } else if (body.startsAt("\n", position)) {
            begin = position + 1;
        }
        const std::uint64_t from = std::min(begin, body.size());
        const auto found = body.find(delimiter, from);
        // A body cut off before its next delimiter is refused whole, including the parts already
        // found.
        if (!found) {
            throw MultipartError(MultipartError::Kind::malformed);
        }
        const auto headEnd = body.find("\r\n\r\n", from);
        // The blank line is searched to the end of the body, so it may belong to a later part; it
        // must end at or before this part's delimiter, which also keeps the length from wrapping.
        // The size limit bounds what is read into memory for a head.
        if (headEnd && *headEnd + 4 <= *found && *headEnd - from <= MAX_PART_HEAD_BYTES) {
            if (auto place =
                    placeFromHead(body.read(from, static_cast<std::size_t>(*headEnd - from)))) {
                // For boundary `b` and a body of `--b`, CRLF, `A: c`, two CRLFs, `hi`, CRLF,
                // `--b--`: the head starts at 5 and ends at 9, the offset is 13, the delimiter is
                // found at 15 and the length is 2.
                place->offset = *headEnd + 4;
                place->length = *found - place->offset;
                places.push_back(std::move(*place));
            }
        }
        // Skipped parts move on here too, so every round advances by at least the delimiter.
        position = *found + delimiter.size();
    }
}

} // namespace

std::vector<MultipartPlace>
MultipartParser::locate(const std::optional<std::string>& contentTypeHeader,
                        std::string_view body) {
    return locateIn(contentTypeHeader, MemorySource(body));
}

// Reading the file can also throw std::system_error, besides the parser's own error.
std::vector<MultipartPlace>
MultipartParser::locate(const std::optional<std::string>& contentTypeHeader,
                        const ReceivedBody& body) {
    return locateIn(contentTypeHeader, FileSource(body));
}

std::vector<MultipartPart>
MultipartParser::parse(const std::optional<std::string>& contentTypeHeader, std::string_view body) {
    std::vector<MultipartPart> parts;
    for (MultipartPlace& place : locate(contentTypeHeader, body)) {
        parts.push_back({std::move(place.name), std::move(place.filename),
                         std::move(place.contentType),
                         std::string(body.substr(static_cast<std::size_t>(place.offset),
                                                 static_cast<std::size_t>(place.length)))});
    }
    return parts;
}

// Expects a part already cut from its boundaries: everything behind the first blank line becomes
// the body, a trailing line break included.
std::optional<MultipartPart> MultipartParser::parsePart(std::string_view bytes) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        return std::nullopt;
    }
    auto place = placeFromHead(bytes.substr(0, headEnd));
    if (!place) {
        return std::nullopt;
    }
    return MultipartPart{std::move(place->name), std::move(place->filename),
                         std::move(place->contentType), std::string(bytes.substr(headEnd + 4))};
}

// The needle includes the opening quote, so an unquoted or unclosed value gives none, while
// `name=""` gives an empty string. The key is matched case-sensitively.
std::optional<std::string> MultipartParser::dispositionParameter(std::string_view value,
                                                                 std::string_view key) {
    const std::string needle = std::string(key) + "=\"";
    const std::size_t found = value.find(needle);
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t begin = found + needle.size();
    const std::size_t end = value.find('"', begin);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(value.substr(begin, end - begin));
}

} // namespace ambertide
