#pragma once
// The 5-second bar that follows a Delete, Cancel or Clear ("Deleted · Undo"): Undo takes the
// ending back through the show. Main thread only; its call runs through its BackgroundCalls.

#include "ui/background_calls.hpp"

#include <QFrame>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QTimer;

namespace ambertide {

class BrandButton;
class ShowOperations;

class UndoBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int SHOWN_MS = 5000;

    UndoBar(ShowOperations& showOperations, std::function<void(const std::string&)> errorHandler,
            QWidget* parent = nullptr);

    // Shows "`what` · Undo" for the item for five seconds, in place of any earlier offer.
    void offer(const QString& what, const std::string& itemId);
    const std::optional<std::string>& offered() const { return itemId; }
    void stopBackgroundCalls() { calls.requestStop(); }

private:
    void undo();
    void withdraw();

    ShowOperations& operations;
    std::function<void(const std::string&)> onError;
    std::optional<std::string> itemId;
    QLabel* text;
    BrandButton* undoButton;
    QTimer* timer;
    BackgroundCalls calls{this};
};

} // namespace ambertide
