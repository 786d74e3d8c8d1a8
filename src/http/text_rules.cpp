/*
 * Trims blank characters from both ends of a text, decoding forward from the front and probing
 * backward from the end, and returns a view into the caller's own buffer.
 */
#include "http/text_rules.hpp"

#include "core/text.hpp"

#include <cstdint>

namespace ambertide::detail {

namespace {

bool isSpaceSeparator(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the space separator ending at `end`, or 0.
std::size_t spaceEndingAt(std::string_view text, std::size_t end) {
    // Every listed separator takes at most three UTF-8 bytes, so longer characters need no probe.
    // U+3000 is E3 80 80: lengths 1 and 2 begin on a continuation byte, and length 3 covers the
    // whole character.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        char32_t c = 0;
        if (decodeUTF8At(text, end - length, c) == length) {
            return isSpaceSeparator(c) ? length : 0;
        }
    }
    return 0;
}

} // namespace

std::string_view trimHorizontalSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        const std::size_t length = decodeUTF8At(text, begin, c);
        if (length == 0 || !isSpaceSeparator(c)) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t length = spaceEndingAt(text, end);
        if (length == 0) {
            break;
        }
        end -= length;
    }
    return text.substr(begin, end - begin);
}

} // namespace ambertide::detail
