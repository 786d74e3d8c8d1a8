#pragma once
// The program's main window: the queue on the left, the selected message and Resolume's status
// on the right, the toolbar, and the editor and settings sheets. Main thread only; it redraws
// whenever the show state's change signal arrives (queued onto the main thread) and runs every
// call that may wait through its BackgroundCalls.

#include "ui/background_calls.hpp"

#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QListWidget;
class QMessageBox;
class QStackedWidget;

namespace ambertide {

class AutoplayControls;
class ItemDetailView;
class NightExporter;
class OnAirPanel;
class ShownTonightView;
class UndoBar;
class OperatorHeader;
class ResolumeStatusBar;
class ShowOperations;

class OperatorWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit OperatorWindow(std::shared_ptr<ShowOperations> showOperations,
                            QWidget* parent = nullptr);
    ~OperatorWindow() override;

    // Redraws everything from the show state's snapshot.
    void refresh();

    const std::optional<std::string>& selection() const { return selected; }
    OnAirPanel& onAirPanel() const { return *onAir; }
    void select(const std::string& id);
    // Shows an alert titled with the text and one "OK" button.
    void showAlert(const std::string& text);
    // `id` absent: a new message.
    void openEditor(const std::optional<std::string>& id);
    void openSettings();
    // The join code and the PINs for phones, beside the window.
    void openPhones();
    // Asks running calls to stop, before the show shuts down at exit.
    void stopBackgroundCalls();
    // The desktop session is ending: clears the wall without asking, waits for the clear (the
    // main loop keeps running) and closes the window, whatever the clear answered.
    void endShowForLogout();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // With an item on air, asks whether to clear the wall first (or to leave it on air).
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildDetail();
    void buildActions();
    void rebuildQueue();
    // A row that names the group of rows below it; it cannot be selected.
    void addGroupHeading(const QString& text);
    void showDetail();
    // Clears the wall; the undo bar then offers to put the message back on air.
    void clearSurfaces();
    // Cancels the live message (Escape), with the undo bar.
    void cancelLive();
    void testTheWall();
    void askBeforeQuitting();
    // Clears the wall off the main thread, showing it is clearing; quits once the clear took.
    void clearAndQuit();
    void showClearing(bool clearing);
    void fitRows();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The tooltip of what lies under this point of the queue list, empty when none.
    QString rowToolTip(const QPoint& viewportPos) const;

    std::shared_ptr<ShowOperations> operations;
    std::optional<std::string> selected;
    OperatorHeader* header = nullptr;
    QStackedWidget* queueStack = nullptr;
    QListWidget* queueList = nullptr;
    QStackedWidget* detailStack = nullptr;
    ItemDetailView* itemDetail = nullptr;
    OnAirPanel* onAir = nullptr;
    ShownTonightView* shownTonight = nullptr;
    UndoBar* undoBar = nullptr;
    QLabel* emptyQueue = nullptr;
    ResolumeStatusBar* statusBar = nullptr;
    AutoplayControls* autoplayControls = nullptr;
    QAction* newMessage = nullptr;
    QAction* settings = nullptr;
    QAction* clearBoth = nullptr;
    NightExporter* exporter = nullptr;
    QAction* testCard = nullptr;
    QMessageBox* alert = nullptr;
    QMessageBox* quitDialog = nullptr;
    // Set once the operator chose how to quit: the next close goes through.
    bool quitChosen = false;
    bool clearingToQuit = false;
    BackgroundCalls calls{this};
};

} // namespace ambertide
