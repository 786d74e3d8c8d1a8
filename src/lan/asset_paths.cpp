/*
 * Turns request paths into what serving an asset needs: a content type from the extension, a
 * verdict on a file name, and a clip id from a path's fifth piece. The functions are independent
 * and keep no state.
 */
#include "lan/asset_paths.hpp"

#include "core/text.hpp"

#include <charconv>
#include <vector>

namespace ambertide {

std::string mimeType(std::string_view forPath) {
    const std::size_t slash = forPath.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? forPath : forPath.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::string extension =
        dot == std::string_view::npos ? std::string() : asciiLower(name.substr(dot + 1));
    if (extension == "png") {
        return "image/png";
    }
    if (extension == "jpg" || extension == "jpeg") {
        return "image/jpeg";
    }
    if (extension == "webp") {
        return "image/webp";
    }
    return "application/octet-stream";
}

bool isSafeAssetName(std::string_view file) {
    return file.find('/') == std::string_view::npos && file.find('\\') == std::string_view::npos &&
           file.find("..") == std::string_view::npos && file.find('\0') == std::string_view::npos;
}

std::optional<std::int64_t> clipIdFromPath(std::string_view path) {
    std::vector<std::string_view> pieces;
    while (!path.empty()) {
        const std::size_t slash = std::min(path.find('/'), path.size());
        if (slash > 0) {
            pieces.push_back(path.substr(0, slash));
        }
        // The last piece may have no slash behind it, and remove_prefix past the end is undefined,
        // hence the cap.
        path.remove_prefix(std::min(slash + 1, path.size()));
    }
    if (pieces.size() != 5 && !(pieces.size() == 6 && pieces[5] == "thumbnail")) {
        return std::nullopt;
    }
    std::string_view digits = pieces[4];
    // from_chars takes a minus but no plus, so the plus is dropped here; "+-5" is refused, or it
    // would read as -5.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) {
            return std::nullopt;
        }
    }
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // Unread characters fail just as overflow does: "42x" stops at the x.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return id;
}

} // namespace ambertide
