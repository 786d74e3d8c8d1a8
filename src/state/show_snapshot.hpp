#pragma once
// The picture of the show at one moment, as the window draws it: a plain value.

#include "core/config.hpp"
#include "core/records.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ambertide {

struct ShowSnapshot {
    // The listed items (queued, live or failed) in the configured order.
    std::vector<QueueItem> items;
    std::optional<std::string> activeItemId;
    ServerStatus status;
    AppConfig config;

    bool operator==(const ShowSnapshot&) const = default;
};

} // namespace ambertide
