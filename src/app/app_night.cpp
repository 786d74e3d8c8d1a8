// The night's messages beyond one at a time: templates, a prepared list, and the export of
// everything the show held.

#include "app/app_coordinator.hpp"
#include "core/errors.hpp"
#include "core/message_template.hpp"
#include "export/night_export.hpp"

namespace ambertide {

std::vector<std::string> AppCoordinator::templates() const {
    return sqliteStore->listTemplates();
}

// Returns the list that checkedTemplates gave back, which is also what was stored, so a caller
// should go on with the result and not with the texts it passed in. The check runs before the
// store is touched: if it throws, the old templates stay.
std::vector<std::string> AppCoordinator::saveTemplates(const std::vector<std::string>& texts) {
    const std::vector<std::string> checked = checkedTemplates(texts);
    sqliteStore->replaceTemplates(checked);
    return checked;
}

std::vector<QueueItem> AppCoordinator::importMessages(const std::vector<ListedMessage>& messages) {
    if (shuttingDown) {
        throw ShowError::unavailable(SHOW_STOPPING_MESSAGE);
    }
    for (const ListedMessage& listed : messages) {
        if (const std::string refusal = messageRefusal(listed.tableNumber, listed.message);
            !refusal.empty()) {
            throw ShowError::badRequest("Line " + std::to_string(listed.line) + ": " + refusal);
        }
    }
    std::vector<QueueItem> items = showState->createItems(messages);
    for (const QueueItem& item : items) {
        renderAndStage(item.id);
    }
    // The items are returned as they were created; their cards are drawn by the jobs submitted
    // above.
    return items;
}

void AppCoordinator::exportNight(const std::string& zipPath,
                                 const std::function<void(double)>& progress) {
    NightRecord night;
    night.items = sqliteStore->listAllQueueItems();
    night.cardsDir = showState->config().cardsDir;
    for (const QueueItem& item : night.items) {
        // An item goes into the record whether or not it was sent, but its photo only if it was. A
        // photo the store no longer has is passed over, and the export goes on.
        if (item.sentAt && item.photoAssetId) {
            if (auto asset = sqliteStore->getPhotoAsset(*item.photoAssetId)) {
                night.photos.emplace(asset->id, std::move(*asset));
            }
        }
    }
    writeNightArchive(night, zipPath, progress);
}

} // namespace ambertide
