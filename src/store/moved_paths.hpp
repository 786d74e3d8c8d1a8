#pragma once
// Stored card and photo paths are absolute; a data directory moved, copied or restored elsewhere
// keeps its files under its own folders. A stored path that no longer exists is looked up by
// its file name in the current folder of the same name (cards, uploads, processed or
// thumbnails), and nowhere else.

#include <string>
#include <vector>

namespace ambertide {

// The stored path when it exists or has no counterpart; else the file of the same name in the
// one folder of `folders` named like the stored path's own folder.
std::string resolveMovedPath(const std::string& stored, const std::vector<std::string>& folders);

} // namespace ambertide
