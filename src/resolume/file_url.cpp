#include "resolume/file_url.hpp"

#include <cstdlib>
#include <vector>

namespace ambertide {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return out;
        }
        start = end + 1;
    }
}

} // namespace

std::string detail::normalizedPath(const std::string& path) {
    std::string expanded = path;
    if (path == "~" || path.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home != '\0') {
            expanded = std::string(home) + path.substr(1);
        }
    }
    bool absolute = !expanded.empty() && expanded.front() == '/';
    std::vector<std::string> kept;
    for (auto& part : split(expanded, '/')) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
                continue;
            }
            if (absolute) {
                continue; // the root's parent is the root
            }
        }
        kept.push_back(std::move(part));
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        out += (i > 0 ? "/" : "") + kept[i];
    }
    return out;
}

std::string percentEncodeSegment(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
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
    auto text = detail::normalizedPath(path);
    for (auto& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    auto segments = split(text, '/');
    if (!segments.empty() && segments.front().empty()) {
        segments.erase(segments.begin());
    }
    std::string joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        bool drive = i == 0 && s.size() == 2 && s[1] == ':';
        joined += (i > 0 ? "/" : "") + (drive ? s : percentEncodeSegment(s));
    }
    auto first = joined.find_first_not_of('/');
    return "file:///" + (first == std::string::npos ? std::string() : joined.substr(first));
}

} // namespace ambertide
