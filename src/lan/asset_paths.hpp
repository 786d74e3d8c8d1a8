#pragma once
// How asset request paths map onto files and clip ids. Pure functions, safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ambertide {

// By the lower-cased extension of the last path component: PNG, JPEG or WebP, else
// "application/octet-stream".
std::string mimeType(std::string_view forPath);

// Whether a client's file name may be looked up inside an asset directory: no "/", "\\", ".."
// or NUL byte can ever reach the file system.
bool isSafeAssetName(std::string_view file);

// The clip id of "/api/v1/assets/resolume-clips/<id>" with an optional "/thumbnail" after it
// (empty pieces dropped); the id is decimal with an optional sign and fits 64 bits.
std::optional<std::int64_t> clipIdFromPath(std::string_view path);

} // namespace ambertide
