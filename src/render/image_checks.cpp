/*
 * Decides whether an upload is HEIC or HEIF and lists the accepted MIME types. The evidence is
 * tried in turn, and one match is enough: the MIME type, the last five characters of the file
 * name, then the brand in the data itself.
 */
#include "render/image_checks.hpp"

#include "core/text.hpp"

#include <algorithm>
#include <array>

namespace ambertide {

const std::set<std::string, std::less<>> allowedMimes{"image/jpeg", "image/png", "image/webp",
                                                      "image/heic", "image/heif"};

bool hasHeifBrand(std::string_view data) {
    static constexpr std::array<std::string_view, 6> BRANDS{"heic", "heix", "hevc",
                                                            "hevx", "mif1", "msf1"};
    // The length is tested first because `substr` throws when it starts past the end. Bytes 4 to 7
    // name the box, 8 to 11 its major brand.
    if (data.size() < 12 || data.substr(4, 4) != "ftyp") {
        return false;
    }
    const auto brand = data.substr(8, 4);
    return std::find(BRANDS.begin(), BRANDS.end(), brand) != BRANDS.end();
}

bool looksLikeHeic(std::string_view mimeType, std::string_view originalName,
                   std::string_view data) {
    const auto mime = asciiLower(mimeType);
    if (mime == "image/heic" || mime == "image/heif") {
        return true;
    }
    const auto name = asciiLower(originalName);
    if (name.size() >= 5) {
        const auto tail = std::string_view(name).substr(name.size() - 5);
        if (tail == ".heic" || tail == ".heif") {
            return true;
        }
    }
    return hasHeifBrand(data);
}

} // namespace ambertide
