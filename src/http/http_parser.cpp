/*
 * Cuts a connection's byte stream into requests, one per call to next, whatever pieces the bytes
 * arrive in. A head is searched for, checked and offered to the callbacks once; it then waits in
 * `accepted` until its body is complete in the buffer or in a file. While a file is attached,
 * append diverts body bytes to it and buffers only what follows. Bytes after a finished request
 * stay in the buffer for the next call. When a body is meant for a file, the caller has to supply
 * that file before next can finish the request.
 */
#include "http/http_parser.hpp"

#include "http/text_rules.hpp"

#include <algorithm>
#include <vector>

namespace ambertide {

namespace {

constexpr std::string_view HEAD_END = "\r\n\r\n";
// Limit on the capacity an idle connection keeps after a request without a body.
constexpr std::size_t KEPT_BUFFER_BYTES = 65536;

// Applies when no HeadRefusal was given. A body of exactly the maximum is still accepted.
std::optional<HTTPResponse> builtInRefusal(std::int64_t declaredLength) {
    if (declaredLength > Parser::MAX_DEFAULT_BODY_BYTES) {
        return errorAnswer(413, REQUEST_TOO_LARGE_MESSAGE);
    }
    return std::nullopt;
}

// Yields at least one piece, even for empty text, so the caller may use front() unchecked. The
// pieces are views into `text` and last only as long as it does.
void splitLines(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

// Runs of spaces count as one separator, so "GET  /a" gives "GET" and "/a". The min turns a
// missing space into the end of the line.
void splitAtSpaces(std::string_view line, std::vector<std::string_view>& pieces) {
    pieces.clear();
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        if (end > pos) {
            pieces.push_back(line.substr(pos, end - pos));
        }
        pos = end + 1;
    }
}

// HTTP/1.1 servers must refuse these rather than guess: a NUL, or a CR or LF that does not belong
// to a line break, can make two programs read the same head differently.
bool hasStrayControl(std::string_view line) {
    // The explicit length 3 is needed because the literal starts with a NUL and would otherwise
    // count as empty.
    return line.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

// Whitespace between a field name and its colon, or before the name: a line that starts with a
// space or tab continues the line above in old senders (folding), which HTTP/1.1 no longer allows.
bool nameHasOuterSpace(std::string_view name) {
    return detail::trimHorizontalSpace(name).size() != name.size();
}

} // namespace

Parser::Parser(HeadRefusal refusal, BodyToFile toFile)
    : headRefusal(std::move(refusal)), bodyToFile(std::move(toFile)) {}

// Removes only the head and its blank line, leaving later bytes buffered. The views in `lines`,
// `requestLine` and `contentLengths` point into the buffer, so none may be used after this.
Parser::Outcome Parser::refuseDroppingHead(std::size_t headEnd, HTTPResponse response) {
    buffer.erase(0, headEnd + HEAD_END.size());
    Outcome outcome;
    outcome.kind = Outcome::Kind::refused;
    outcome.response = std::move(response);
    return outcome;
}

// Whether a blank line could still arrive that ends a head within the limit. Without this a head
// of up to the limit would be refused or accepted depending on how the bytes were split in transit.
bool Parser::headCanStillEnd() const {
    const std::size_t size = buffer.size();
    // Looks for a tail of one to three bytes that could begin the blank line at an offset within
    // the limit. With 32769 bytes ending in CR, that CR sits at offset 32768 and the head may
    // still end in time. From 32772 bytes on, the search would start at 32769, past the limit, so
    // the answer is no.
    for (std::size_t start = size >= 3 ? size - 3 : 0; start < size && start <= MAX_HEAD_BYTES;
         ++start) {
        if (HEAD_END.starts_with(std::string_view(buffer).substr(start))) {
            return true;
        }
    }
    return false;
}

std::optional<std::int64_t> Parser::awaitedBody() const {
    if (!accepted) {
        return std::nullopt;
    }
    return accepted->bodyLength;
}

// Changes capacity only. A body with a file attached needs no room here.
void Parser::reserveAwaitedBody() {
    if (accepted && !accepted->file) {
        buffer.reserve(accepted->bodyStart + static_cast<std::size_t>(accepted->bodyLength));
    }
}

void Parser::awaitedBodyToFile(std::shared_ptr<ReceivedBody> file) {
    if (!accepted || accepted->file) {
        return;
    }
    accepted->file = std::move(file);
    // The early bytes are copied out and the buffer is cut back to the head before they are
    // appended again. With the file already set, append sends the body part there and returns any
    // bytes of a following request to the buffer.
    std::string arrived = buffer.substr(accepted->bodyStart);
    buffer.resize(accepted->bodyStart);
    append(arrived);
}

// A failed file counts as ready, since no more bytes are needed for next to return the refusal.
bool Parser::awaitedFileBodyReady() const {
    return accepted && accepted->file &&
           (accepted->fileFailure ||
            accepted->file->size() >= static_cast<std::uint64_t>(accepted->bodyLength));
}

void Parser::append(std::string_view bytes) {
    buffer.append(toFile(bytes));
}

std::string_view Parser::toFile(std::string_view bytes) {
    if (!accepted || !accepted->file) {
        return bytes;
    }
    // Assuming the file started empty, it never grows past the declared length, so this cannot
    // wrap. With 10 bytes declared and 7 stored, an arriving piece of 5 puts 3 in the file and
    // leaves 2 for the buffer.
    const auto missing = static_cast<std::uint64_t>(accepted->bodyLength) - accepted->file->size();
    const std::size_t taken =
        static_cast<std::size_t>(std::min<std::uint64_t>(missing, bytes.size()));
    if (!accepted->fileFailure && taken > 0) {
        try {
            accepted->file->append(bytes.substr(0, taken));
        } catch (const std::exception& error) {
            // The exception stops here and its text is kept, so the failure comes out of next as
            // an ordinary refusal.
            accepted->fileFailure = error.what();
        }
    }
    if (accepted->fileFailure) {
        // Nothing more is kept of a body that cannot be stored; the request is refused.
        return {};
    }
    return bytes.substr(taken);
}

Parser::Outcome Parser::next() {
    // An accepted head is not read again; later calls only check on its body.
    if (!accepted) {
        if (auto refusedOrWaiting = readHead()) {
            return std::move(*refusedOrWaiting);
        }
    }
    return takeRequest();
}

std::optional<Parser::Outcome> Parser::readHead() {
    // An empty optional means a head was accepted; a default Outcome means more bytes are needed.
    const std::size_t headEnd = buffer.find(HEAD_END);
    if (headEnd == std::string::npos) {
        if (buffer.size() > MAX_HEAD_BYTES && !headCanStillEnd()) {
            buffer.clear();
            Outcome outcome;
            outcome.kind = Outcome::Kind::refused;
            outcome.response = errorAnswer(431, "Request header is too large");
            return outcome;
        }
        return Outcome{};
    }
    if (headEnd > MAX_HEAD_BYTES) {
        return refuseDroppingHead(headEnd, errorAnswer(431, "Request header is too large"));
    }
    // A view into the buffer, so whatever the request keeps is copied into its own strings before
    // the buffer changes.
    const std::string_view head = std::string_view(buffer).substr(0, headEnd);
    if (!detail::isValidUTF8(head)) {
        return refuseDroppingHead(headEnd, errorAnswer(400, "Malformed request"));
    }

    splitLines(head, lines);
    for (const std::string_view line : lines) {
        if (hasStrayControl(line)) {
            return refuseDroppingHead(headEnd, errorAnswer(400, "Malformed request"));
        }
    }
    // An empty first line gives no pieces and is refused just below.
    splitAtSpaces(lines.front(), requestLine);
    if (requestLine.size() < 2) {
        return refuseDroppingHead(headEnd, errorAnswer(400, "Malformed request"));
    }
    HTTPRequest request;
    request.method = detail::asciiUpper(requestLine[0]);
    request.target = std::string(requestLine[1]);

    // The header map keeps only the last value of a repeated name, so every Content-Length is also
    // collected here; otherwise a conflict between two of them would go unseen.
    contentLengths.clear();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Programs that skip a line without a colon or join a folded line read another head
        // than ours: both are refused.
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos || nameHasOuterSpace(lines[i].substr(0, colon))) {
            return refuseDroppingHead(headEnd, errorAnswer(400, "Malformed request"));
        }
        std::string name =
            detail::asciiLower(detail::trimHorizontalSpace(lines[i].substr(0, colon)));
        const std::string_view value = detail::trimHorizontalSpace(lines[i].substr(colon + 1));
        if (name == "content-length") {
            contentLengths.push_back(value);
        }
        request.headers[std::move(name)] = std::string(value);
    }

    const auto transferEncoding = request.headers.find("transfer-encoding");
    // Any coding other than "identity" would frame the body by something else than Content-Length,
    // the one framing read here.
    if (transferEncoding != request.headers.end() &&
        detail::asciiLower(transferEncoding->second) != "identity") {
        return refuseDroppingHead(
            headEnd,
            errorAnswer(411,
                        "Chunked upload is not supported. Send the body with a Content-Length."));
    }

    std::optional<std::int64_t> declared;
    // All values are checked for form before they are compared, so the dereference in the second
    // loop is valid.
    for (const std::string_view text : contentLengths) {
        if (!decimalContentLength(text)) {
            return refuseDroppingHead(
                headEnd, errorAnswer(400, "Invalid Content-Length. Send the body length as a "
                                          "non-negative decimal."));
        }
    }
    // Numbers are compared, not text: "5" and "05" agree, "5" and "6" are refused. Without the
    // header the length is 0.
    for (const std::string_view text : contentLengths) {
        const std::int64_t value = *decimalContentLength(text);
        if (declared && *declared != value) {
            return refuseDroppingHead(
                headEnd,
                errorAnswer(400, "Invalid Content-Length. Conflicting Content-Length values."));
        }
        declared = value;
    }
    const std::int64_t length = declared.value_or(0);

    // Asked before anything is stored in `accepted`, so a refused request never waits for its
    // body.
    auto refusal = headRefusal ? headRefusal(request, length) : builtInRefusal(length);
    if (refusal) {
        return refuseDroppingHead(headEnd, std::move(*refusal));
    }

    // An empty body never goes to a file, and the callback is not asked about it.
    const bool toFile = length > 0 && bodyToFile && bodyToFile(request, length);
    accepted = AcceptedHead{std::move(request), length, headEnd + HEAD_END.size(), toFile, nullptr,
                            std::nullopt};
    return std::nullopt;
}

// Needs an accepted head. The offset and length are copied first because `accepted` is reset
// before the buffer is cut.
Parser::Outcome Parser::takeRequest() {
    const std::size_t bodyStart = accepted->bodyStart;
    const std::int64_t length = accepted->bodyLength;
    if (accepted->fileFailure) {
        HTTPResponse refusal = errorAnswer(500, *accepted->fileFailure);
        accepted.reset();
        // Part of the body was discarded when the write failed, so the place where a next request
        // would begin is lost and the whole buffer goes.
        buffer.clear();
        Outcome outcome;
        outcome.kind = Outcome::Kind::refused;
        outcome.response = std::move(refusal);
        return outcome;
    }
    // The body never stays in the buffer once its file is attached, so dropping the head leaves
    // exactly the bytes that follow the request.
    if (accepted->goesToFile) {
        if (!awaitedFileBodyReady()) {
            return {};
        }
        Outcome outcome;
        outcome.kind = Outcome::Kind::request;
        outcome.request = std::move(accepted->request);
        outcome.request.bodyFile = std::move(accepted->file);
        accepted.reset();
        buffer.erase(0, bodyStart);
        return outcome;
    }
    // The buffer holds at least the whole head at this point, so the subtraction cannot wrap.
    if (static_cast<std::uint64_t>(buffer.size() - bodyStart) <
        static_cast<std::uint64_t>(length)) {
        return {};
    }
    Outcome outcome;
    outcome.kind = Outcome::Kind::request;
    outcome.request = std::move(accepted->request);
    accepted.reset();
    // For example, with the body at 40, a length of 10 and 55 bytes buffered, the request ends at
    // 50. The last 5 bytes are set aside, the buffer is cut to 50 and its first 40 go, leaving the
    // 10 body bytes to move out.
    const std::size_t requestEnd = bodyStart + static_cast<std::size_t>(length);
    if (length == 0) {
        // The buffer stays with the connection for the next request, unless a burst made it large.
        buffer.erase(0, requestEnd);
        if (buffer.capacity() > KEPT_BUFFER_BYTES) {
            buffer.shrink_to_fit();
        }
    } else {
        // The body leaves in the buffer itself rather than a copy: an upload is held once, and the
        // connection keeps no upload-sized buffer afterwards.
        std::string following = buffer.substr(requestEnd);
        buffer.resize(requestEnd);
        buffer.erase(0, bodyStart);
        outcome.request.body = std::move(buffer);
        buffer = std::move(following);
    }
    return outcome;
}

} // namespace ambertide
