#include "http/text_rules.hpp"

#include <cstdint>

namespace ambertide::detail {

namespace {

// Decodes one code point at `pos` of valid UTF-8 and returns its length, or 0 when malformed.
std::size_t decodeAt(std::string_view bytes, std::size_t pos, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > bytes.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    codePoint = value;
    return length;
}

bool isSpaceSeparator(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the space separator ending at `end`, or 0.
std::size_t spaceEndingAt(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        char32_t c = 0;
        if (decodeAt(text, end - length, c) == length) {
            return isSpaceSeparator(c) ? length : 0;
        }
    }
    return 0;
}

} // namespace

bool isValidUTF8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = decodeAt(bytes, pos, c);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

std::string_view trimHorizontalSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        const std::size_t length = decodeAt(text, begin, c);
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

namespace {

std::string shiftLetters(std::string_view text, char first, char last, char target) {
    std::string out(text);
    for (char& c : out) {
        if (c >= first && c <= last) {
            c = static_cast<char>(c - first + target);
        }
    }
    return out;
}

} // namespace

std::string asciiLower(std::string_view text) {
    return shiftLetters(text, 'A', 'Z', 'a');
}

std::string asciiUpper(std::string_view text) {
    return shiftLetters(text, 'a', 'z', 'A');
}

} // namespace ambertide::detail
