#pragma once
// Unicode text rules shared by configuration and rendering, all through ICU.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

// Removes Unicode white space (line breaks included) from both ends.
std::string trimWhitespace(std::string_view text);

// Decodes the UTF-8 sequence at `pos` into `codePoint` and returns its length, or 0 when it is
// malformed (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decodeUTF8At(std::string_view bytes, std::size_t pos, char32_t& codePoint);
bool isValidUTF8(std::string_view bytes);
// Whether the text shows anything: a character that is neither white space, nor a control or
// format character, nor one that is drawn as nothing (zero-width spaces, Hangul fillers, the
// blank Braille pattern and the other default-ignorable characters). Malformed bytes show nothing.
bool hasVisibleCharacter(std::string_view text);
// The length in UTF-16 code units of valid UTF-8 text; a malformed byte counts as one unit.
std::size_t utf16Length(std::string_view text);

// ASCII letters changed; every other byte, non-ASCII included, unchanged.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// The pieces between separators; n separators give n + 1 pieces, empty ones included.
std::vector<std::string> splitText(const std::string& text, char separator);

// Whether an ICU regular expression finds a match in the text; `\d` and `\s` are Unicode-aware.
bool regexMatches(std::string_view pattern, std::string_view text);

} // namespace ambertide
