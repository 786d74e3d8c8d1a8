/*
 * Turns the URL of an open request into a SimLoad, or into nothing when the URL is malformed, has
 * another scheme or names no regular file. loadForUrl picks the branch by scheme prefix, matched
 * case-sensitively, and percent-decodes the part it needs. File loads then take their name from
 * fileStem and their picture from the file itself, while video sources get a plain black one.
 */
#include "resolume-sim/sim_urls.hpp"

#include "resolume-sim/sim_png.hpp"

#include <filesystem>
#include <string_view>

namespace ambertide::detail {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" at the end fails, while "%41" gives 4 * 16 +
        // 1 = 65, "A".
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        int high = hexDigit(text[i + 1]);
        int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

} // namespace

std::string fileStem(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    auto name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    // Only the last dot counts, so "a.tar.gz" gives "a.tar"; a leading dot is kept, so ".png"
    // stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::optional<SimLoad> loadForUrl(const std::string& url) {
    constexpr std::string_view FILE_SCHEME = "file:///";
    constexpr std::string_view SOURCE_SCHEME = "source:///video/";
    std::string_view text(url);
    if (text.substr(0, FILE_SCHEME.size()) == FILE_SCHEME) {
        // Starts at the scheme's third slash, which is the root of an absolute path.
        auto path = percentDecoded(text.substr(FILE_SCHEME.size() - 1));
        if (!path) {
            return std::nullopt;
        }
        // file:///C:/x.png names a drive path: no leading slash.
        if (path->size() >= 3 && (*path)[2] == ':') {
            path->erase(0, 1);
        }
        std::error_code error;
        // The error_code overload returns false instead of throwing when the path cannot be
        // queried.
        if (!std::filesystem::is_regular_file(*path, error)) {
            return std::nullopt;
        }
        return SimLoad{fileStem(*path), *path, false, thumbnailForFile(*path)};
    }
    if (text.substr(0, SOURCE_SCHEME.size()) == SOURCE_SCHEME) {
        auto rest = text.substr(SOURCE_SCHEME.size());
        // Cut before decoding, so an encoded slash (%2F) stays part of the name.
        auto name = percentDecoded(rest.substr(0, rest.find('/')));
        if (!name || name->empty()) {
            return std::nullopt;
        }
        return SimLoad{*name, std::nullopt, true, solidPng(32, 18, 0, 0, 0)};
    }
    return std::nullopt;
}

} // namespace ambertide::detail
