#pragma once
// One change of the show as the event bus carries it: the event's name ("queue:item_created",
// "server:status", ...) and the record it is about. A plain value; the LAN alone turns it into
// wire JSON.

#include "core/config.hpp"
#include "core/records.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ambertide {

struct ShowEvent {
    // An item that left the queue ("queue:item_canceled", "_expired", "_deleted").
    struct ItemId {
        std::string id;
        bool operator==(const ItemId&) const = default;
    };
    // "queue:full_state": the listed items in queue order and the live item.
    struct FullState {
        std::vector<QueueItem> items;
        std::optional<std::string> activeItemId;
        bool operator==(const FullState&) const = default;
    };

    std::string name;
    // An item of "queue:item_created", "_updated" or "_live"; the status of "server:status";
    // the configuration of "config:updated"; the autoplay of "autoplay:status".
    std::variant<QueueItem, ItemId, FullState, ServerStatus, AppConfig, AutoplayStatus> payload;

    bool operator==(const ShowEvent&) const = default;
};

} // namespace ambertide
