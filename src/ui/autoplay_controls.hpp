#pragma once
// The desk toolbar's autoplay line and its Hold button. Main thread only: it reads the autoplay
// status twice a second (a query, for the countdown) and holds or releases through its
// BackgroundCalls.

#include "ui/background_calls.hpp"

#include <QWidget>
#include <memory>

class QLabel;
class QTimer;
class QToolButton;

namespace ambertide {

class ShowOperations;

class AutoplayControls : public QWidget {
public:
    explicit AutoplayControls(std::shared_ptr<ShowOperations> showOperations,
                              QWidget* parent = nullptr);

    // Redraws from the show's autoplay status now.
    void refresh();
    void stopBackgroundCalls() { calls.requestStop(); }

private:
    std::shared_ptr<ShowOperations> operations;
    QLabel* line;
    QToolButton* hold;
    QTimer* ticker;
    BackgroundCalls calls{this};
};

} // namespace ambertide
