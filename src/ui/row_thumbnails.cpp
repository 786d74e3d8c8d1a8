/*
 * Loads scaled photo thumbnails in the background and keeps them by asset id. find() answers from
 * the store or starts one load; the result is stored and then passed to the callback.
 */
#include "ui/row_thumbnails.hpp"

#include "state/show_operations.hpp"

#include <QImage>

namespace ambertide {

namespace {

// Twice the row's 40-point square, for sharp edges on a high-density screen.
constexpr int THUMB_PIXELS = 80;

} // namespace

RowThumbnails::RowThumbnails(ShowOperations& showOperations,
                             std::function<void(const std::string& assetId, const QPixmap&)> loaded,
                             QObject* parent)
    : QObject(parent), operations(showOperations), onLoaded(std::move(loaded)) {}

std::optional<QPixmap> RowThumbnails::find(const std::string& assetId) {
    if (auto found = ready.find(assetId); found != ready.end()) {
        return found->second;
    }
    // insert() reports true only the first time, so asking again while a load runs, or after it
    // failed, starts nothing.
    if (asked.insert(assetId).second) {
        // The background step yields a QImage, because a QPixmap belongs to the GUI thread.
        calls.run(
            [&show = operations, assetId] {
                const auto asset = show.photoAsset(assetId);
                if (!asset || !asset->localThumbnailPath) {
                    return QImage();
                }
                const QImage image(QString::fromStdString(*asset->localThumbnailPath));
                // The shorter side becomes 80: a photo of 4000 by 3000 gives 107 by 80.
                return image.isNull()
                           ? image
                           : image.scaled(THUMB_PIXELS, THUMB_PIXELS,
                                          Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            },
            [this, assetId](const QImage& image) {
                // A photo that cannot be read keeps the row's empty square; it is not asked again.
                if (!image.isNull()) {
                    const QPixmap pixmap = QPixmap::fromImage(image);
                    // Stored before the callback, so a find() made from there already succeeds.
                    ready[assetId] = pixmap;
                    onLoaded(assetId, pixmap);
                }
            },
            [](const std::string&) {});
    }
    return std::nullopt;
}

} // namespace ambertide
