/*
 * Normalizes path text and builds the dated name of an export. standardizedPath works on the text
 * alone, apart from reading HOME, so "/a/./b//../c" becomes "/a/c" and a trailing slash is
 * dropped.
 */
#include "core/paths.hpp"

#include "core/text.hpp"

#include <cstdlib>
#include <ctime>
#include <vector>

namespace ambertide {

std::string standardizedPath(const std::string& path) {
    std::string expanded = path;
    // Only a lone "~" or a leading "~/" is expanded; "~name" stays as it is, and so does the tilde
    // when HOME is unset or empty.
    if (path == "~" || path.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home != '\0') {
            expanded = std::string(home) + path.substr(1);
        }
    }
    bool absolute = !expanded.empty() && expanded.front() == '/';
    std::vector<std::string> kept;
    for (auto& part : splitText(expanded, '/')) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // A relative path keeps the leading ".." parts it cannot resolve: "../../x" stays
            // whole, while "a/../../x" becomes "../x".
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

std::string nightExportName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return std::string("ambertide-night-") + date + ".zip";
}

} // namespace ambertide
