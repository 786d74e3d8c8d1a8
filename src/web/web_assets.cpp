/*
 * Looks a path up by linear search; the returned pointer leads into the list of webAssets() and
 * needs no freeing.
 */
#include "web/web_assets.hpp"

#include <algorithm>

namespace ambertide {

const WebAsset* findWebAsset(std::string_view path) {
    const auto& assets = webAssets();
    auto found = std::find_if(assets.begin(), assets.end(),
                              [&](const WebAsset& asset) { return asset.path == path; });
    return found == assets.end() ? nullptr : &*found;
}

} // namespace ambertide
