/*
 * Turns a local path into a file URL: the path is normalised, split at its slashes, encoded
 * segment by segment and joined again. Splitting comes first because the encoder would turn a
 * slash into %2F.
 */
#include "resolume/file_url.hpp"

#include "core/paths.hpp"
#include "core/text.hpp"

#include <cstdlib>
#include <vector>

namespace ambertide {

std::string percentEncodeSegment(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes above 0x7F give table indexes of 0 to 15: 0xC3 becomes %C3.
    for (unsigned char c : text) {
        bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'%', HEX[c >> 4], HEX[c & 0x0F]};
        }
    }
    return out;
}

std::string toFileUrl(const std::string& path) {
    auto text = standardizedPath(path);
    for (auto& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    auto segments = splitText(text, '/');
    if (!segments.empty() && segments.front().empty()) {
        segments.erase(segments.begin());
    }
    std::string joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        // Encoding would turn the colon of "C:" into %3A, so a drive in first place is kept as it
        // is.
        bool drive = i == 0 && s.size() == 2 && s[1] == ':';
        joined += (i > 0 ? "/" : "") + (drive ? s : percentEncodeSegment(s));
    }
    auto first = joined.find_first_not_of('/');
    return "file:///" + (first == std::string::npos ? std::string() : joined.substr(first));
}

} // namespace ambertide
