#pragma once
// Path text rules shared by card keys and Resolume file URLs. Pure functions.

#include <string>

namespace ambertide {

// Initial tilde expanded from $HOME, empty and "." components removed, ".." resolved lexically
// (no file system access, links are not followed).
std::string standardizedPath(const std::string& path);

// The name an export of the night is offered under, with today's local date:
// "ambertide-night-2027-01-01.zip".
std::string nightExportName();

} // namespace ambertide
