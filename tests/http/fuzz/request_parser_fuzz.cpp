// Fuzz entry for the request parser: however the bytes are cut in transit, the parser must take
// the same requests and refusals off them, and never take more body than was declared.
#include "http/http_parser.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Flattens an outcome into one string, so runs over differently cut input can be compared with ==.
// It also checks the outcome itself and aborts on a broken rule, which the fuzzer reports as a
// crash.
std::string describe(const ambertide::Parser::Outcome& outcome) {
    using Kind = ambertide::Parser::Outcome::Kind;
    if (outcome.kind == Kind::refused) {
        const int status = outcome.response.status;
        if (status != 400 && status != 411 && status != 413 && status != 431) {
            std::abort();
        }
        return "refused " + std::to_string(status) + " " + outcome.response.body;
    }
    std::string text = "request " + outcome.request.method + " " + outcome.request.target;
    for (const auto& [name, value] : outcome.request.headers) {
        text += "\n" + name + ": " + value;
    }
    // An accepted length that does not parse gives nullopt, which differs from the body size and
    // so aborts too.
    const auto length = outcome.request.header("content-length");
    if (length && ambertide::decimalContentLength(*length) !=
                      static_cast<std::int64_t>(outcome.request.body.size())) {
        std::abort();
    }
    return text + "\n\n" + outcome.request.body;
}

std::vector<std::string> outcomes(const std::vector<std::string_view>& chunks) {
    ambertide::Parser parser;
    std::vector<std::string> seen;
    for (const auto chunk : chunks) {
        parser.append(chunk);
        // One chunk can complete several requests, so it is drained until the parser asks for
        // more. A refusal ends the run, whatever chunks remain.
        while (true) {
            const auto outcome = parser.next();
            if (outcome.kind == ambertide::Parser::Outcome::Kind::incomplete) {
                break;
            }
            seen.push_back(describe(outcome));
            if (outcome.kind == ambertide::Parser::Outcome::Kind::refused) {
                return seen;
            }
        }
        // The size of the latest chunk is allowed on top, since it may have arrived in one piece.
        if (parser.buffered().size() > 2 * ambertide::Parser::MAX_HEAD_BYTES + chunk.size() &&
            parser.buffered().find("\r\n\r\n") == std::string::npos) {
            std::abort(); // a head that can never end must not pile up
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto whole = outcomes({input});
    // The first byte picks the cut, from 0 to size inclusive: 'G' (71) with 30 bytes gives 71 % 31
    // = 9. Empty input has no first byte to read, hence the separate 0.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    if (outcomes({input.substr(0, cut), input.substr(cut)}) != whole) {
        std::abort();
    }
    // Byte by byte means one parser pass per byte, so longer inputs get just the two-way cut.
    if (size <= 4096) {
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < size; ++i) {
            bytes.push_back(input.substr(i, 1));
        }
        if (outcomes(bytes) != whole) {
            std::abort();
        }
    }
    return 0;
}
