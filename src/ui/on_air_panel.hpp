#pragma once
// The ON AIR panel pinned above the detail: the live message's wall card, its table and text, the
// countdown to its clear with "+30 s" and "Clear now", a red tally border while on air, the
// wall's state during an outage, what comes next, and one line that other parts of the show
// may fill. Main thread only; its calls run through its BackgroundCalls.

#include "core/records.hpp"
#include "state/show_snapshot.hpp"
#include "ui/background_calls.hpp"

#include <QFrame>
#include <QTimeZone>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QTimer;

namespace ambertide {

class BrandButton;
class ShowOperations;

class OnAirPanel : public QFrame {
public:
    // `clearHandler` clears the wall for "Clear now", as the window's own Clear does.
    OnAirPanel(ShowOperations& showOperations, std::function<void(const std::string&)> errorHandler,
               std::function<void()> clearHandler, QWidget* parent = nullptr);

    void showSnapshot(const ShowSnapshot& snapshot);
    // One line under the live message for another part of the show; empty hides it.
    void setStatusLine(const QString& text);
    const std::optional<QueueItem>& live() const { return onAir; }
    // Times of day are shown in this zone (the system's unless a test says otherwise).
    void setTimeZone(const QTimeZone& zone) { timeZone = zone; }
    // Redraws the countdown for the current time.
    void tick();
    void stopBackgroundCalls() { calls.requestStop(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadThumb();
    void runOnLive(std::function<void(ShowOperations&, const std::string&)> action);

    ShowOperations& operations;
    std::function<void(const std::string&)> onError;
    std::function<void()> onClear;
    std::optional<QueueItem> onAir;
    std::optional<std::string> thumbKey;
    std::uint64_t thumbGeneration = 0;
    bool overdue = false;
    QTimeZone timeZone = QTimeZone::systemTimeZone();

    QLabel* heading;
    QLabel* thumb;
    QLabel* table;
    QLabel* text;
    QLabel* countdown;
    QLabel* wall;
    QLabel* statusLine;
    QLabel* next;
    BrandButton* extendButton;
    BrandButton* clearButton;
    QTimer* ticker;
    BackgroundCalls calls{this};
};

} // namespace ambertide
