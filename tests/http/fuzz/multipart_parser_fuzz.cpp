// Fuzz entry for the multipart parser. The first line of the input is the Content-Type header,
// the rest the body: parsing either yields parts whose bytes all lie inside the body, or fails
// with one of the two multipart errors.
#include "http/multipart_parser.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::optional<std::string> contentType =
        newline == std::string_view::npos ? std::nullopt
                                          : std::optional<std::string>(input.substr(0, newline));
    const std::string_view body =
        newline == std::string_view::npos ? input : input.substr(newline + 1);
    try {
        const auto parts = ambertide::MultipartParser::parse(contentType, body);
        std::size_t total = 0;
        for (const auto& part : parts) {
            if (body.find(part.body) == std::string_view::npos) {
                std::abort();
            }
            total += part.body.size();
        }
        if (total > body.size()) {
            std::abort();
        }
    } catch (const ambertide::MultipartError&) {
    }
    ambertide::MultipartParser::parsePart(body);
    return 0;
}
