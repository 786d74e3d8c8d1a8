// The coordinator as the front ends see it: saving a message the same way for the window and for
// a phone, and the queries the window and the LAN draw from.

#include "app/app_coordinator.hpp"
#include "app/spilled_photo.hpp"
#include "core/errors.hpp"
#include "render/card_files.hpp"

namespace ambertide {

// A draft with an id changes that item, one without creates a queued item. The source is passed on
// only at creation, so an edit does not hand over a new one. The returned item is the one from
// before the render job, so card changes reach the front ends later, through refreshItem.
QueueItem AppCoordinator::saveMessage(const MessageDraft& draft) {
    const QueueItem saved =
        draft.id ? showState->updateItem(*draft.id, draft.tableNumber, draft.message,
                                         PhotoUpdate(draft.photoAssetId), draft.layout)
                 : showState->createItem(draft.tableNumber, draft.message, draft.photoAssetId,
                                         draft.layout, QueueItemStatus::Queued, {}, draft.source);
    renderAndStage(saved.id);
    return saved;
}

DeliveryResult AppCoordinator::deliver(const DeliveryRequest& request) {
    // A photo that waited on disk is read where it lies, and its file goes with this call.
    std::optional<SpilledPhoto> spilled;
    // Taken up before the checks below, so that a delivery refused for shutdown or a missing photo
    // still disposes of its file.
    if (request.photoFile) {
        try {
            spilled.emplace(*request.photoFile, request.photoFileOffset, request.photoFileLength);
        } catch (...) {
            rethrowNamingShortage();
        }
    }
    if (shuttingDown) {
        throw ShowError::unavailable(SHOW_STOPPING_MESSAGE);
    }
    if (!request.photoData && !spilled) {
        throw ShowError::badRequest("Missing file");
    }
    // The photo is imported first because the message needs its id. When a delivery carries both
    // forms, the spilled file wins over photoData; without a spilled file, the check above
    // guarantees that photoData is set. The view stays valid because importPhoto returns only
    // after the bytes have been read.
    const PhotoAsset asset =
        importPhoto(request.photoFilename.value_or("photo.jpg"),
                    request.photoMimeType.value_or("application/octet-stream"),
                    spilled ? spilled->bytes() : std::string_view(*request.photoData));
    try {
        return {savePhoneMessage(request, asset.id).id};
    } catch (...) {
        rethrowNamingShortage();
    }
}

ShowSnapshot AppCoordinator::snapshot() const {
    return showState->snapshot();
}

AppConfig AppCoordinator::config() const {
    return showState->config();
}

ServerStatus AppCoordinator::status() const {
    return showState->status();
}

std::optional<PhotoAsset> AppCoordinator::photoAsset(const std::string& id) const {
    return sqliteStore->getPhotoAsset(id);
}

// The paths are worked out from the card key and the current cards directory; whether the files
// exist is not checked here. An item without a card key gives nullopt.
std::optional<ItemCardFiles> AppCoordinator::itemCardFiles(const QueueItem& item) const {
    if (!item.cardKey) {
        return std::nullopt;
    }
    const CardFilesWithThumbs files = cardFiles(showState->config().cardsDir, *item.cardKey);
    return ItemCardFiles{files.files.at(SurfaceId::Wall), files.files.at(SurfaceId::Screen),
                         files.wallThumb, files.screenThumb};
}

// Returns the image body first and its content type second. A failed request becomes nullopt, so a
// front end draws a clip without a picture instead of handling an error.
std::optional<std::pair<std::string, std::string>>
AppCoordinator::clipThumbnail(std::int64_t clipId) {
    try {
        ClipThumbnail thumbnail = restClient->getClipThumbnail(clipId);
        return std::pair(std::move(thumbnail.body), std::move(thumbnail.contentType));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void AppCoordinator::watchChanges(Scheduler schedule, std::function<void()> changed) {
    showState->installChangeSignal(std::move(schedule), std::move(changed));
}

// The returned id is what unsubscribe takes, so the caller has to keep it.
std::string AppCoordinator::subscribe(EventHandler handler) {
    return showState->bus().subscribe(std::move(handler));
}

void AppCoordinator::unsubscribe(const std::string& id) {
    showState->bus().unsubscribe(id);
}

} // namespace ambertide
