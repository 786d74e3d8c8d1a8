#pragma once
// The program's main window: the queue on the left, the selected message and Resolume's status
// on the right, the toolbar, and the editor and settings sheets. Main thread only; it redraws
// whenever the show state's change signal arrives (queued onto the main thread) and runs every
// call that may wait through its BackgroundCalls.

#include "ui/background_calls.hpp"

#include <QMainWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QDateTime;
class QLabel;
class QListWidget;
class QMessageBox;
class QStackedWidget;
class QTimer;

namespace ambertide {

class AutoplayControls;
class ItemDetailView;
class NightExporter;
class OnAirPanel;
class ShownTonightView;
class UndoBar;
class OperatorHeader;
class QueueRowView;
class ResolumeStatusBar;
class DesktopNotifier;
class RowThumbnails;
class ShowAttention;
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
    // Says again how long ago each row's message came in; done every minute, without rebuilding
    // the list.
    void refreshAges(const QDateTime& now);
    // Where new phone messages and an outage are told while the window is not the active one.
    void setDesktopNotifier(std::unique_ptr<DesktopNotifier> notifier);
    // The new phone messages count as seen, as they do a moment after the window is active.
    void markNewMessagesSeen();
    // How long that moment is.
    void setSeenAfter(std::chrono::milliseconds delay);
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
    void changeEvent(QEvent* event) override;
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
    void forEachRow(const std::function<void(QueueRowView&)>& visit) const;
    // Keyboard and screen reader go to the selected row, scrolled into view.
    void focusSelectedRow();
    // The "3 new" badge and the rows' highlight, from what is still unseen.
    void showUnseen();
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
    RowThumbnails* thumbnails = nullptr;
    std::unique_ptr<ShowAttention> attention;
    QLabel* unseenBadge = nullptr;
    QTimer* seenTimer = nullptr;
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
