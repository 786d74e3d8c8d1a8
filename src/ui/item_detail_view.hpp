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

// One card preview: title, size, and the picture or a placeholder in a box of the card's shape
// (`cardAspect`, width over height) that grows with the window; the card's link is its tooltip.
class CardPreviewSlot : public QWidget {
    Q_OBJECT

public:
    CardPreviewSlot(const QString& title, const QString& size, double cardAspect,
                    QWidget* parent = nullptr);

    void setImage(const std::optional<QImage>& image);
    void setLabel(const std::optional<std::string>& label);
    bool hasImage() const { return image.has_value(); }
    QString placeholderText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImage();

    double aspect;
    QLabel* area;
    std::optional<QImage> image;
};

class ItemDetailView : public QWidget {
    Q_OBJECT

public:
    ItemDetailView(ShowOperations& showOperations,
                   std::function<void(const std::string&)> editHandler,
                   std::function<void(const std::string&)> errorHandler, QWidget* parent = nullptr);

    void setItem(const QueueItem& item);
    const std::optional<QueueItem>& item() const { return shown; }
    bool isBusy() const { return busy; }
    // Told "Deleted" or "Canceled" and the item's id once a Delete or Cancel has taken.
    void setOnEnded(std::function<void(const QString&, const std::string&)> handler) {
        onEnded = std::move(handler);
    }
    // The GO key: sends the shown message (in place of the live one, if any) when Send is offered.
    void go();
    void stopBackgroundCalls() { calls.requestStop(); }

private:
    void showButtons();
    void setBusy(bool value);
    void loadThumbs();
    // `done` runs on the main thread once the action has taken.
    void runAction(std::function<void(ShowOperations&, const std::string&)> action,
                   std::function<void()> done = {});
    void ended(const QString& what, const std::string& id);

    ShowOperations& operations;
    std::function<void(const std::string&)> onEdit;
    std::function<void(const std::string&)> onError;
    std::function<void(const QString&, const std::string&)> onEnded;
    std::optional<QueueItem> shown;
    // Set once a preview load began for the shown card key; a newer load makes older ones stale.
    std::optional<std::optional<std::string>> loadedKey;
    std::uint64_t thumbsGeneration = 0;
    bool busy = false;
    // Another message is on air: Send takes its place.
    bool replacing = false;

    QLabel* message;
    QLabel* table;
    QLabel* layout;
    QLabel* sent;
    QLabel* surfaces;
    QWidget* errorRow;
    QLabel* error;
    QWidget* flaggedRow;
    QLabel* flagged;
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
    BrandButton* approveButton;
    BrandButton* rejectButton;
    BackgroundCalls calls{this};
};

} // namespace ambertide
