#pragma once
// Upload types accepted at the door and the error for photos that cannot be used. Stateless:
// callable from any thread.

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ambertide {

class UnsupportedImageError : public std::runtime_error {
public:
    enum class Kind { Heic, Unreadable, TooLarge };

    static UnsupportedImageError heic(const std::string& message) { return {Kind::Heic, message}; }
    static UnsupportedImageError unreadable() {
        return {Kind::Unreadable, "That file isn't a readable image"};
    }
    // More pixels than any phone camera makes, or more than decoding it would take memory for.
    static UnsupportedImageError tooLarge() {
        return {Kind::TooLarge,
                "That photo is too large to use. Send a photo of at most 100 megapixels, as a "
                "phone camera takes it."};
    }

    Kind kind() const { return failureKind; }

private:
    UnsupportedImageError(Kind kind, const std::string& message)
        : std::runtime_error(message), failureKind(kind) {}
    Kind failureKind;
};

// Upload MIME types let through; HEIC and HEIF are decided later by the photo intake.
extern const std::set<std::string, std::less<>> allowedMimes;

// HEIC or HEIF by MIME type, by file name, or by the `ftyp` box of the data.
bool looksLikeHeic(std::string_view mimeType, std::string_view originalName, std::string_view data);

// Whether the data opens with an ISO base media `ftyp` box of a HEIF brand.
bool hasHeifBrand(std::string_view data);

} // namespace ambertide
