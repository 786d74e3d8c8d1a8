// Incremental HTTP/1.1 request parser for one connection.
// Not thread-safe: the server uses each parser only from its receive queue.
#pragma once

#include "http/http_message.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

// Called with the request's head (its body still empty) and declared content length once the head
// is complete and valid, before any body byte is taken; a response refuses the request with it.
using HeadRefusal = std::function<std::optional<HTTPResponse>(const HTTPRequest& head,
                                                              std::int64_t declaredLength)>;
// Whether an accepted head's body is to be written to a file: the parser then takes none of it
// until it is given the file (`awaitedBodyToFile`), however much of it has arrived.
using BodyToFile = std::function<bool(const HTTPRequest& head, std::int64_t declaredLength)>;

class Parser {
public:
    static constexpr std::size_t MAX_HEAD_BYTES = 32768;
    static constexpr std::int64_t MAX_DEFAULT_BODY_BYTES = 268435456;

    struct Outcome {
        enum class Kind { request, refused, incomplete };
        Kind kind = Kind::incomplete;
        HTTPRequest request;   // for `request`
        HTTPResponse response; // for `refused`; the connection is to be closed after it
    };

    explicit Parser(HeadRefusal refusal = {}, BodyToFile toFile = {});

    // Bytes of an awaited body that goes to a file are written there, the rest kept.
    void append(std::string_view bytes);
    // Takes the next request (or refusal) off the buffer, or reports that more bytes are needed.
    Outcome next();

    const std::string& buffered() const { return buffer; }
    // The declared length of the body being awaited: set while an accepted head waits for the
    // rest of its body, so the server can bound what unfinished bodies hold.
    std::optional<std::int64_t> awaitedBody() const;
    // The accepted head whose body is awaited, if any (its body still empty).
    const HTTPRequest* awaitedHead() const { return accepted ? &accepted->request : nullptr; }
    // Makes room for the awaited body at once, so the buffer does not grow by doubling on the way.
    void reserveAwaitedBody();
    // Sends the awaited body to `file` instead of memory: what arrived of it so far and every byte
    // after. A write that fails refuses the request with 500 and the failure's text.
    void awaitedBodyToFile(std::shared_ptr<ReceivedBody> file);
    bool awaitedBodyGoesToFile() const { return accepted && accepted->goesToFile; }
    // Whether the awaited body in its file is complete, or its file failed: `next` has its outcome.
    bool awaitedFileBodyReady() const;

private:
    // A head that was parsed and accepted, kept while its body arrives: the head is read and
    // checked once per request, however many pieces the body comes in.
    struct AcceptedHead {
        HTTPRequest request; // its body still empty
        std::int64_t bodyLength = 0;
        std::size_t bodyStart = 0; // offset in the buffer, just after the blank line
        bool goesToFile = false;
        std::shared_ptr<ReceivedBody> file;
        std::optional<std::string> fileFailure;
    };

    // Writes to the awaited body's file what belongs to it of `bytes`; returns the rest.
    std::string_view toFile(std::string_view bytes);

    // The refusal, or that no whole head has arrived yet; none once a head was accepted.
    std::optional<Outcome> readHead();
    // The request once its body is in the buffer; incomplete until then.
    Outcome takeRequest();
    Outcome refuseDroppingHead(std::size_t headEnd, HTTPResponse response);
    bool headCanStillEnd() const;

    std::string buffer;
    HeadRefusal headRefusal;
    BodyToFile bodyToFile;
    std::optional<AcceptedHead> accepted;
    // Pieces of the head being parsed, kept so that parsing a request allocates nothing for them.
    std::vector<std::string_view> lines;
    std::vector<std::string_view> requestLine;
    std::vector<std::string_view> contentLengths;
};

} // namespace ambertide
