// Phone messages that wait for approval: held when the show asks for it or a flagged word is in
// them, approved into the queue or rejected by the VJ or the desk.

#include "app/app_coordinator.hpp"
#include "core/errors.hpp"
#include "core/flagged_words.hpp"

namespace ambertide {

QueueItem AppCoordinator::savePhoneMessage(const DeliveryRequest& request,
                                           const std::string& photoAssetId) {
    const AppConfig config = showState->config();
    const std::vector<std::string> flagged = flaggedWordsIn(request.message, config.flaggedWords);
    const bool held = config.phoneMessagesNeedApproval || !flagged.empty();
    const QueueItem saved = showState->createItem(
        request.tableNumber, request.message, photoAssetId, request.layout,
        held ? QueueItemStatus::Held : QueueItemStatus::Queued, flagged, MessageSource::Phone);
    renderAndStage(saved.id);
    return saved;
}

void AppCoordinator::refuseHeld(const std::string& id) {
    const auto item = sqliteStore->getQueueItem(id);
    if (item && item->status == QueueItemStatus::Held) {
        throw ShowError::conflict("Approve this message first");
    }
}

QueueItem AppCoordinator::approveMessage(const std::string& id) {
    const QueueItem approved = showState->approveItem(id);
    renderAndStage(id);
    return approved;
}

QueueItem AppCoordinator::rejectMessage(const std::string& id) {
    return showState->rejectItem(id);
}

} // namespace ambertide
