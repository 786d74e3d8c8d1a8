// Taking back what the operator just ended, and showing a message of tonight again.

#include "app/app_coordinator.hpp"
#include "core/errors.hpp"

namespace ambertide {

namespace {

// How many shown messages "Shown tonight" lists.
constexpr std::int64_t SHOWN_LISTED = 50;

} // namespace

QueueItem AppCoordinator::restoreItem(const std::string& id) {
    const auto before = sqliteStore->getQueueItem(id);
    const QueueItem restored = showState->restoreItem(id);
    if (before && before->status == QueueItemStatus::Canceled) {
        // Taken off the air a moment ago: back on it.
        return sendMessage(id).first;
    }
    renderAndStage(id);
    return restored;
}

std::vector<QueueItem> AppCoordinator::shownItems() const {
    return sqliteStore->listShownItems(SHOWN_LISTED);
}

QueueItem AppCoordinator::showAgain(const std::string& id) {
    const auto shown = sqliteStore->getQueueItem(id);
    if (!shown) {
        throw ShowError::notFound("Item not found");
    }
    if (shown->status != QueueItemStatus::Expired && shown->status != QueueItemStatus::Canceled) {
        throw ShowError::conflict("Only shown items can be shown again");
    }
    return saveMessage(
        {std::nullopt, shown->tableNumber, shown->message, shown->photoAssetId, shown->layout});
}

} // namespace ambertide
