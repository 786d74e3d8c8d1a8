#include "lan/error_texts.hpp"

#include "core/errors.hpp"

#include <regex>

namespace ambertide {

namespace {

std::string lastName(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path.substr(path.rfind('/') + 1);
}

// Replaces every match of `pattern` by its first group, the last name of its second, then its
// third.
std::string cutPaths(const std::string& text, const std::regex& pattern) {
    std::string result;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        const std::smatch& match = *it;
        result.append(last, match[0].first);
        result += match[1].str() + lastName(match[2].str()) + match[3].str();
        last = match[0].second;
    }
    result.append(last, text.cend());
    return result;
}

} // namespace

std::string withoutLocalPaths(std::string_view text) {
    // A path starts with one slash after the start of the text, a space or a sign that opens
    // or introduces it; two slashes are a link's.
    static const std::regex QUOTED(R"path((["'])(/[^/"'][^"']*)(["']))path");
    static const std::regex BARE(R"path((^|[\s(\[=:,])(/[^/\s"'()\[\],;][^\s"'()\[\],;]*)())path");
    return cutPaths(cutPaths(std::string(text), QUOTED), BARE);
}

HTTPResponse failureAnswer(int status, const std::exception_ptr& error) {
    return errorAnswer(status, withoutLocalPaths(describe(error)));
}

} // namespace ambertide
