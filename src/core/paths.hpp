#pragma once
// Path text rules shared by card keys and Resolume file URLs. Pure functions.

#include <string>

namespace ambertide {

// Initial tilde expanded from $HOME, empty and "." components removed, ".." resolved lexically
// (no file system access, links are not followed).
std::string standardizedPath(const std::string& path);

} // namespace ambertide
