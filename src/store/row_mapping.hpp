#pragma once
// Query rows to records; rows that lack an identifier map to nothing.

#include "core/records.hpp"
#include "store/sqlite_statement.hpp"

#include <optional>

namespace ambertide::detail {

std::optional<QueueItem> queueItemFromRow(const SqlRow& row);
std::optional<PhotoAsset> photoAssetFromRow(const SqlRow& row);

// An absent value binds as SQL NULL.
template <class T> nlohmann::json normalize(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

} // namespace ambertide::detail
