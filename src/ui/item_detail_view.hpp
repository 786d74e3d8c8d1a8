#pragma once
// The selected message: its text, its two card previews and the actions its status allows.
// Main thread only; coordinator calls and preview loading run through its BackgroundCalls.

#include "core/records.hpp"
#include "ui/background_calls.hpp"

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace ambertide {

class BrandButton;
class ShowOperations;

// One card preview: title, size, the picture or a placeholder, and the card's link.
class CardPreviewSlot : public QWidget {
public:
    CardPreviewSlot(const QString& title, const QString& size, QWidget* parent = nullptr);

    void setImage(const std::optional<QImage>& image);
    void setLabel(const std::optional<std::string>& label);
    bool hasImage() const { return image.has_value(); }
    QString placeholderText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImage();

    QLabel* area;
    QLabel* url;
    std::optional<QImage> image;
};

class ItemDetailView : public QWidget {
public:
    ItemDetailView(ShowOperations& showOperations,
                   std::function<void(const std::string&)> editHandler,
                   std::function<void(const std::string&)> errorHandler, QWidget* parent = nullptr);

    void setItem(const QueueItem& item);
    const std::optional<QueueItem>& item() const { return shown; }
    bool isBusy() const { return busy; }
    void stopBackgroundCalls() { calls.requestStop(); }

private:
    void showButtons();
    void setBusy(bool value);
    void loadThumbs();
    void runAction(std::function<void(ShowOperations&, const std::string&)> action);

    ShowOperations& operations;
    std::function<void(const std::string&)> onEdit;
    std::function<void(const std::string&)> onError;
    std::optional<QueueItem> shown;
    // Set once a preview load began for the shown card key; a newer load makes older ones stale.
    std::optional<std::optional<std::string>> loadedKey;
    std::uint64_t thumbsGeneration = 0;
    bool busy = false;

    QLabel* message;
    QLabel* table;
    QLabel* layout;
    QLabel* sent;
    QLabel* surfaces;
    QWidget* errorRow;
    QLabel* error;
    CardPreviewSlot* wallPreview;
    CardPreviewSlot* screenPreview;
    QWidget* wallLettersRow;
    QLabel* wallLetters;
    BrandButton* sendButton;
    BrandButton* sendWallButton;
    BrandButton* sendScreenButton;
    BrandButton* editButton;
    BrandButton* deleteButton;
    BrandButton* cancelButton;
    BackgroundCalls calls{this};
};

} // namespace ambertide
