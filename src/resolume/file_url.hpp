#pragma once
// The file URL text that Arena's open call takes for a local path. Pure functions.

#include <string>
#include <string_view>

namespace ambertide {

// "file:///" and the path's segments, each percent-encoded; a leading drive letter ("C:") and
// backslashes as separators are understood. The path is normalised first.
std::string toFileUrl(const std::string& path);

// UTF-8 bytes other than ASCII letters, digits and - _ . ! ~ * ' ( ) become %XX (upper case).
std::string percentEncodeSegment(std::string_view text);

} // namespace ambertide
