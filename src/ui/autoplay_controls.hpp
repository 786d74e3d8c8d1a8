#pragma once
// The desk toolbar's autoplay line and its Hold button. Main thread only: it reads the autoplay
// status twice a second (a query, for the countdown) and holds or releases through its
// BackgroundCalls.

#include "ui/background_calls.hpp"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTimer;
class QToolButton;

namespace ambertide {

class ShowOperations;

class AutoplayControls : public QWidget {
    Q_OBJECT

public:
    explicit AutoplayControls(std::shared_ptr<ShowOperations> showOperations,
                              QWidget* parent = nullptr);

    // Redraws from the show's autoplay status now.
    void refresh();
    // Also hands every new status line (empty while autoplay is off) to `show`: the ON AIR panel.
    void repeatLineTo(std::function<void(const QString&)> show);
    void stopBackgroundCalls() { calls.requestStop(); }

private:
    std::shared_ptr<ShowOperations> operations;
    QLabel* line;
    QToolButton* hold;
    QTimer* ticker;
    std::function<void(const QString&)> repeat;
    BackgroundCalls calls{this};
};

} // namespace ambertide
