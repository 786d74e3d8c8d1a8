// Byte and text helpers shared by the request and multipart parsers. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace ambertide::detail {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUTF8(std::string_view bytes);

// Removes leading and trailing space, tab and the other Unicode space separators (general category
// Zs). The text is expected to be valid UTF-8.
std::string_view trimHorizontalSpace(std::string_view text);

std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

} // namespace ambertide::detail
