#pragma once
// SHA-256 of bytes, for what must be recognised later without being kept: a session's token.
// A pure function, safe from any thread.

#include <string>
#include <string_view>

namespace ambertide {

// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

} // namespace ambertide
