#pragma once
// "Shown tonight" under the queue: a collapsible list of the messages that were on the wall
// (expired or canceled, newest first, read from the store), each with "Show again". Main thread
// only; Show again runs through its BackgroundCalls.

#include "core/records.hpp"
#include "ui/background_calls.hpp"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace ambertide {

class ShowOperations;

class ShownTonightView : public QWidget {
    Q_OBJECT

public:
    ShownTonightView(ShowOperations& showOperations,
                     std::function<void(const std::string&)> errorHandler,
                     QWidget* parent = nullptr);

    // Re-reads the shown messages.
    void refresh();
    const std::vector<QueueItem>& items() const { return shown; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    void stopBackgroundCalls() { calls.requestStop(); }

private:
    void rebuild();

    ShowOperations& operations;
    std::function<void(const std::string&)> onError;
    std::vector<QueueItem> shown;
    QToolButton* toggle;
    QWidget* listArea;
    QVBoxLayout* rows;
    BackgroundCalls calls{this};
};

} // namespace ambertide
