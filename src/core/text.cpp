/*
 * Trims, validates, measures, splits and matches text held as UTF-8 bytes. decodeUTF8At is the
 * strict decoder under hasVisibleCharacter, isValidUTF8 and utf16Length, which walk the bytes by
 * the length it returns and each decide what a length of 0 means. trimWhitespace uses ICU's own
 * macros instead, and regexMatches converts to UTF-16 first. The functions share no state.
 */
#include "core/text.hpp"

#include <memory>
#include <stdexcept>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <vector>

namespace ambertide {

std::string trimWhitespace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // U8_NEXT gives a negative c for a malformed sequence, so trimming stops there and the bad
        // bytes stay in the result.
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return std::string(
        text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

// `pos` must lie inside `bytes`, as the lead byte is read unchecked. On a return of 0 `codePoint`
// keeps its old value.
std::size_t decodeUTF8At(std::string_view bytes, std::size_t pos, char32_t& codePoint) {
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
        // Each continuation byte adds six bits: C3 A9 starts with 3, then 3 * 64 + 41 gives 233,
        // U+00E9.
        value = (value << 6) | (next & 0x3F);
    }
    // `smallest` catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    codePoint = value;
    return length;
}

bool hasVisibleCharacter(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = decodeUTF8At(text, pos, codePoint);
        if (length == 0) {
            // Steps over one byte only, so a valid character right after a malformed byte is still
            // found.
            ++pos;
            continue;
        }
        pos += length;
        const auto c = static_cast<UChar32>(codePoint);
        const auto category = static_cast<UCharCategory>(u_charType(c));
        const bool blank = u_isUWhiteSpace(c) ||
                           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
                           category == U_CONTROL_CHAR || category == U_FORMAT_CHAR ||
                           category == U_UNASSIGNED || category == U_SURROGATE || c == 0x2800;
        if (!blank) {
            return true;
        }
    }
    return false;
}

bool isValidUTF8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = decodeUTF8At(bytes, pos, c);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        const std::size_t length = decodeUTF8At(text, pos, c);
        // Code points above U+FFFF need a surrogate pair: U+1F600 takes four bytes here and counts
        // as two units.
        units += length != 0 && c > 0xFFFF ? 2 : 1;
        pos += length == 0 ? 1 : length;
    }
    return units;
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

std::vector<std::string> splitText(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(separator, start);
        // The count npos means the rest of the text. "a,,b" split at commas gives "a", "" and "b",
        // and empty text gives one empty piece.
        out.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return out;
        }
        start = end + 1;
    }
}

bool regexMatches(std::string_view pattern, std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(
        new icu::RegexMatcher(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                  pattern.data(), static_cast<std::int32_t>(pattern.size()))),
                              0, status));
    if (U_FAILURE(status)) {
        throw std::logic_error("Invalid regular expression: " + std::string(pattern));
    }
    icu::UnicodeString subject = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The matcher refers to `subject` without copying it, so the string must stay alive and
    // unchanged until find() is done.
    matcher->reset(subject);
    // find() accepts a match anywhere, so a pattern meant for the whole text needs its own
    // anchors; an error during matching counts as no match.
    bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

} // namespace ambertide
