/*
 * Builds records from query rows whose columns are JSON values. Two small readers treat a missing
 * column, a null and a value of the wrong type alike as absent, and the mappers then choose for
 * each field between leaving it empty and filling in a default. Only the absence of an identifying
 * or required text rejects a row.
 */
#include "store/row_mapping.hpp"

namespace ambertide::detail {

namespace {

// An empty string counts as present, so a message of "" is still mapped while a NULL one is not.
std::optional<std::string> text(const SqlRow& row, const char* column) {
    auto it = row.find(column);
    if (it == row.end() || !it->second.is_string()) {
        return std::nullopt;
    }
    return it->second.get<std::string>();
}

// Only JSON integers pass: 3 is read, 3.0 is absent.
std::optional<std::int64_t> integer(const SqlRow& row, const char* column) {
    auto it = row.find(column);
    if (it == row.end() || !it->second.is_number_integer()) {
        return std::nullopt;
    }
    return it->second.get<std::int64_t>();
}

} // namespace

std::optional<QueueItem> queueItemFromRow(const SqlRow& row) {
    auto id = text(row, "id");
    auto message = text(row, "message");
    if (!id || !message) {
        return std::nullopt;
    }
    QueueItem item;
    item.id = *id;
    item.tableNumber = text(row, "table_number").value_or("");
    item.message = *message;
    // A missing or unrecognised status falls back to queued, so the row still maps.
    item.status = fromText(text(row, "status").value_or(""), QueueItemStatus::Queued);
    item.photoAssetId = text(row, "photo_asset_id");
    item.layout = fromText(text(row, "layout").value_or(""), CardLayout::Auto);
    item.createdAt = text(row, "created_at").value_or("");
    item.updatedAt = text(row, "updated_at").value_or("");
    item.sentAt = text(row, "sent_at");
    item.activeSlot = integer(row, "active_slot");
    item.activeWallClip = integer(row, "active_wall_clip");
    item.activeScreenClip = integer(row, "active_screen_clip");
    item.expiresAt = text(row, "expires_at");
    item.lastError = text(row, "last_error");
    item.cardKey = text(row, "card_key");
    item.wallLetterHeight = integer(row, "wall_letter_height");
    // Rows stored before the source was kept: phones' messages were the ones labelled "LAN".
    const auto source = text(row, "source");
    // A stored source wins over the label: table "LAN" with a desk source stays a desk message,
    // and only without a source does the label decide.
    item.source = source ? fromText(*source, MessageSource::Desk)
                         : (item.tableNumber == "LAN" ? MessageSource::Phone : MessageSource::Desk);
    if (auto words = text(row, "flagged_words")) {
        // The last argument turns parse exceptions off; malformed text gives a value that is not
        // an array, which leaves the words empty. Entries that are not strings are skipped, so
        // ["a", 3, "b"] yields a and b.
        const nlohmann::json list = nlohmann::json::parse(*words, nullptr, false);
        if (list.is_array()) {
            for (const auto& word : list) {
                if (word.is_string()) {
                    item.flaggedWords.push_back(word.get<std::string>());
                }
            }
        }
    }
    if (const auto surfaces = text(row, "live_surfaces")) {
        item.liveSurfaces = SurfaceSet::fromText(*surfaces);
    }
    return item;
}

std::optional<PhotoAsset> photoAssetFromRow(const SqlRow& row) {
    auto id = text(row, "id");
    if (!id) {
        return std::nullopt;
    }
    PhotoAsset asset;
    asset.id = *id;
    asset.originalFilename = text(row, "original_filename").value_or("");
    asset.storageFilename = text(row, "storage_filename").value_or("");
    asset.mimeType = text(row, "mime_type").value_or("");
    // An unknown size becomes 0, whereas unknown width and height stay absent and can be told
    // apart from a real zero.
    asset.sizeBytes = integer(row, "size_bytes").value_or(0);
    asset.width = integer(row, "width");
    asset.height = integer(row, "height");
    asset.localOriginalPath = text(row, "local_original_path").value_or("");
    asset.localDisplayPath = text(row, "local_display_path");
    asset.localThumbnailPath = text(row, "local_thumbnail_path");
    asset.createdAt = text(row, "created_at").value_or("");
    asset.attachedToQueueItemId = text(row, "attached_to_queue_item_id");
    return asset;
}

} // namespace ambertide::detail
