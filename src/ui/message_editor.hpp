#pragma once
// The sheet in which the operator writes a new message or corrects a waiting or failed one:
// table label, text, photo and layout. Main thread only; photo import and saving run through
// the sheet's BackgroundCalls and answer on the main thread.

#include "core/enums.hpp"
#include "ui/brand_sheet.hpp"

#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace ambertide {

class BrandButton;
template <typename E> class EnumChoice;
class ShowOperations;

// "image/jpeg" for "photo.JPG" and so on; "application/octet-stream" for anything else.
std::string mimeTypeForFile(const std::string& fileName);
// "Photo is too large. The limit is 25 MB." for 26214400 bytes.
std::string photoTooLargeText(std::int64_t maxUploadSizeBytes);

class MessageEditor : public BrandSheet {
    Q_OBJECT

public:
    MessageEditor(ShowOperations& showOperations, const std::optional<std::string>& itemId,
                  QWidget* parent = nullptr);

    // What the file chooser hands back: reads, checks and imports the photo.
    void importPhotoFile(const QString& path);
    const std::optional<std::string>& photoAssetId() const { return photo; }
    // Told the saved message's id once the save has taken, before the sheet closes.
    void setOnSaved(std::function<void(const std::string&)> handler) {
        onSaved = std::move(handler);
    }
    bool hasThumbnail() const { return !thumbnail.isNull(); }

protected:
    bool canSave() const override;
    void startSave() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseFile();
    void setPhoto(const std::optional<std::string>& assetId);
    void loadThumbnail(const std::string& assetId);
    void showPhoto();
    void inputChanged();
    void fitMessageHeight();
    // Measures the letters on the wall a moment after the operator stops typing.
    void measureSoon();
    void measureWallLetters();

    ShowOperations& operations;
    std::function<void(const std::string&)> onSaved;
    std::optional<std::string> editingItemId;
    std::optional<std::string> photo;
    QImage thumbnail;
    CardLayout layout = CardLayout::Auto;

    QLineEdit* tableField;
    QPlainTextEdit* messageField;
    QLabel* counter;
    QLabel* wallLetters;
    QTimer* measureTimer;
    // Only the latest measurement is shown.
    std::uint64_t measurement = 0;
    EnumChoice<CardLayout>* layoutChoice;
    QLabel* thumbnailView;
    BrandButton* removePhoto;
    BrandButton* choosePhoto;
};

} // namespace ambertide
