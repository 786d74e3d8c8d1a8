#include "http/multipart_parser.hpp"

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
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    if (boundary.empty()) {
        throw MultipartError(MultipartError::Kind::malformed);
    }
    return std::string(boundary);
}

} // namespace

MultipartError::MultipartError(Kind kind) : std::runtime_error(messageFor(kind)), errorKind(kind) {}

bool MultipartParser::starts(std::string_view body, std::string_view prefix,
                             std::ptrdiff_t position) {
    if (position < 0 || static_cast<std::size_t>(position) > body.size()) {
        return false;
    }
    return body.substr(static_cast<std::size_t>(position)).starts_with(prefix);
}

std::vector<MultipartPart>
MultipartParser::parse(const std::optional<std::string>& contentTypeHeader, std::string_view body) {
    if (!contentTypeHeader ||
        !detail::asciiLower(*contentTypeHeader).starts_with("multipart/form-data")) {
        throw MultipartError(MultipartError::Kind::notMultipart);
    }
    const std::string boundary = boundaryFrom(*contentTypeHeader);
    const std::string opening = "--" + boundary;
    const std::string delimiter = "\r\n--" + boundary;

    const std::size_t openingAt = body.find(opening);
    if (openingAt == std::string_view::npos) {
        throw MultipartError(MultipartError::Kind::malformed);
    }
    // Photos are megabytes long: search them in place with a skip table.
    const std::boyer_moore_horspool_searcher searcher(delimiter.begin(), delimiter.end());

    std::vector<MultipartPart> parts;
    auto position = static_cast<std::ptrdiff_t>(openingAt + opening.size());
    while (true) {
        if (starts(body, "--", position)) {
            return parts;
        }
        std::ptrdiff_t begin = position;
        if (starts(body, "\r\n", position)) {
            begin = position + 2;
        } else if (starts(body, "\n", position)) {
            begin = position + 1;
        }
        const auto from = body.begin() + std::min<std::ptrdiff_t>(begin, body.size());
        const auto found = std::search(from, body.end(), searcher);
        if (found == body.end()) {
            throw MultipartError(MultipartError::Kind::malformed);
        }
        if (auto part = parsePart(body.substr(static_cast<std::size_t>(from - body.begin()),
                                              static_cast<std::size_t>(found - from)))) {
            parts.push_back(std::move(*part));
        }
        position = (found - body.begin()) + static_cast<std::ptrdiff_t>(delimiter.size());
    }
}

std::optional<MultipartPart> MultipartParser::parsePart(std::string_view bytes) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view head = bytes.substr(0, headEnd);
    if (!detail::isValidUTF8(head)) {
        return std::nullopt;
    }
    MultipartPart part;
    part.body = std::string(bytes.substr(headEnd + 4));
    std::size_t start = 0;
    while (start <= head.size()) {
        const std::size_t end = std::min(head.find("\r\n", start), head.size());
        const std::string_view line = head.substr(start, end - start);
        start = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == line.size()) {
            continue;
        }
        const std::string name =
            detail::asciiLower(detail::trimHorizontalSpace(line.substr(0, colon)));
        const std::string_view value = detail::trimHorizontalSpace(line.substr(colon + 1));
        if (name == "content-type") {
            part.contentType = std::string(value);
        } else if (name == "content-disposition") {
            part.name = dispositionParameter(value, "name");
            part.filename = dispositionParameter(value, "filename");
        }
    }
    return part;
}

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
