// Byte and text helpers shared by the request and multipart parsers. Pure functions.
#pragma once

#include "core/text.hpp"

#include <string>
#include <string_view>

namespace ambertide::detail {

// Removes leading and trailing space, tab and the other Unicode space separators (general category
// Zs). The text is expected to be valid UTF-8.
std::string_view trimHorizontalSpace(std::string_view text);

// Shared with the rest of the program.
using ambertide::asciiLower;
using ambertide::asciiUpper;
using ambertide::isValidUTF8;

} // namespace ambertide::detail
