/*
 * Builds the operator's main window and keeps it in step with the show. A change signal is queued
 * to the main thread and ends in refresh, which takes a snapshot, updates the header, panels and
 * actions, and rebuilds the queue and the detail. `selected` holds the chosen id across rebuilds,
 * since the list's rows are thrown away each time. Work on the show runs through background calls
 * whose failures go to showAlert. The constructor's build steps must come before the first
 * refresh, which uses the widgets and actions they create.
 */
#include "ui/operator_window.hpp"

#include "state/show_operations.hpp"
#include "ui/autoplay_controls.hpp"
#include "ui/brand.hpp"
#include "ui/brand_icons.hpp"
#include "ui/item_detail_view.hpp"
#include "ui/message_editor.hpp"
#include "ui/night_actions.hpp"
#include "ui/on_air_panel.hpp"
#include "ui/on_air_texts.hpp"
#include "ui/phones_panel.hpp"
#include "ui/queue_row_view.hpp"
#include "ui/row_thumbnails.hpp"
#include "ui/settings_view.hpp"
#include "ui/show_attention.hpp"
#include "ui/shown_tonight_view.hpp"
#include "ui/side_views.hpp"
#include "ui/surface_controls.hpp"
#include "ui/undo_bar.hpp"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace ambertide {

namespace {

constexpr int ID_ROLE = Qt::UserRole;

// The result points into `snapshot`, so the snapshot must be kept in a variable for as long as the
// pointer is used; null means the id is not there.
const QueueItem* findItem(const ShowSnapshot& snapshot, const std::string& id) {
    auto found = std::find_if(snapshot.items.begin(), snapshot.items.end(),
                              [&](const QueueItem& item) { return item.id == id; });
    return found == snapshot.items.end() ? nullptr : &*found;
}

// Space or Return on the selected row sends it, as the desk's GO key.
bool isGoKey(const QEvent& event) {
    // The cast holds only for key events, so the caller checks the event's type first. With a
    // modifier such as Ctrl or Shift held the key is no GO key and goes on to the list.
    const auto& key = static_cast<const QKeyEvent&>(event);
    return key.modifiers() == Qt::NoModifier &&
           (key.key() == Qt::Key_Space || key.key() == Qt::Key_Return ||
            key.key() == Qt::Key_Enter);
}

} // namespace

OperatorWindow::OperatorWindow(std::shared_ptr<ShowOperations> showOperations, QWidget* parent)
    : QMainWindow(parent), operations(std::move(showOperations)),
      attention(std::make_unique<ShowAttention>(std::make_unique<SessionBusNotifier>())) {
    setObjectName(QStringLiteral("operatorWindow"));
    setWindowTitle(QStringLiteral("Ambertide"));

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitView"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    splitter->addWidget(buildSidebar());
    splitter->addWidget(buildDetail());
    // Extra width goes to the detail; the sidebar keeps its width until the operator drags the
    // handle.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 760});
    setCentralWidget(splitter);
    buildActions();
    auto* ageTicker = new QTimer(this);
    ageTicker->setInterval(60 * 1000);
    connect(ageTicker, &QTimer::timeout, this,
            [this] { refreshAges(QDateTime::currentDateTime()); });
    ageTicker->start();
    seenTimer = new QTimer(this);
    seenTimer->setSingleShot(true);
    seenTimer->setInterval(std::chrono::seconds(4)); // a moment in front counts as seen
    connect(seenTimer, &QTimer::timeout, this, [this] { markNewMessagesSeen(); });
    resize(1180, 760);

    // The change signal may fire on any thread; the redraw always runs on the main thread.
    QPointer<OperatorWindow> window(this);
    // Takes two functions: the first says how a task reaches the main thread, the second is the
    // task. Without an application object, as at shutdown, the task is dropped. The guarded
    // pointer covers a redraw that was queued before the window went and runs after.
    this->operations->watchChanges(
        [](std::function<void()> task) {
            if (auto* application = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
            }
        },
        [window] {
            if (window) {
                window->refresh();
            }
        });
    // Draws the state already there before the show is started, so the window does not depend on a
    // first change signal to be filled.
    refresh();
    this->operations->startIfNeeded();
}

OperatorWindow::~OperatorWindow() {
    // Replaces the window's two functions by empty ones, so the operations, which are shared and
    // may outlive the window, do not hold on to them.
    operations->watchChanges({}, {});
}

QWidget* OperatorWindow::buildSidebar() {
    thumbnails = new RowThumbnails(
        *operations,
        [this](const std::string& assetId, const QPixmap& thumbnail) {
            // Several rows can carry the same photo, so all of them are gone through and not just
            // the first match.
            forEachRow([&](QueueRowView& view) {
                if (view.item().photoAssetId == assetId) {
                    view.setThumbnail(thumbnail);
                }
            });
        },
        this);
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setAccessibleName(QStringLiteral("Ambertide"));
    sidebar->setMinimumWidth(264);
    sidebar->setMaximumWidth(480);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header = new OperatorHeader(sidebar);
    column->addWidget(header);
    unseenBadge = brandLabel(QString(), Brand::font(12, QFont::Bold), Brand::lavender(), sidebar);
    unseenBadge->setObjectName(QStringLiteral("newMessagesBadge"));
    unseenBadge->setContentsMargins(16, 6, 16, 0);
    unseenBadge->hide();
    column->addWidget(unseenBadge);

    queueStack = new QStackedWidget(sidebar);
    queueStack->setObjectName(QStringLiteral("queueStack"));
    auto* empty = emptyQueue =
        new QLabel(tr("No messages yet. Use Ctrl+N or the + button to add one."), queueStack);
    empty->setObjectName(QStringLiteral("emptyQueueText"));
    empty->setWordWrap(true);
    empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    empty->setMargin(16);
    empty->setFont(Brand::font(16));
    setTextColor(*empty, Brand::supporting());
    // The empty text has to be the first page: rebuildQueue() reaches it as widget 0.
    queueStack->addWidget(empty);

    queueList = new QListWidget(queueStack);
    queueList->setObjectName(QStringLiteral("queueList"));
    queueList->setAccessibleName(tr("Queue"));
    queueList->setFrameShape(QFrame::NoFrame);
    queueList->setSelectionMode(QAbstractItemView::SingleSelection);
    queueList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    queueList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    queueList->setSpacing(2);
    queueList->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; padding: 6px; }"
                       "QListWidget::item, QListWidget::item:selected, QListWidget::item:hover "
                       "{ background: transparent; border: none; }"));
    // Two filters for two kinds of event: resizes and tooltips arrive at the viewport, key presses
    // at the list itself.
    queueList->viewport()->installEventFilter(this);
    queueList->installEventFilter(this);
    queueStack->addWidget(queueList);
    column->addWidget(queueStack, 1);
    shownTonight = new ShownTonightView(
        *operations, [this](const std::string& message) { showAlert(message); }, sidebar);
    column->addWidget(shownTonight);

    connect(queueList, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*) {
                // Without a current row the remembered id is kept, so the choice is not lost just
                // because the list has none at the moment.
                if (current) {
                    selected = current->data(ID_ROLE).toString().toStdString();
                    attention->markSeen(*selected);
                    showUnseen();
                }
                for (int row = 0; row < queueList->count(); ++row) {
                    auto* item = queueList->item(row);
                    // Rows paint their own selection, as the style sheet makes the list's own
                    // invisible. The cast skips group headings, which are plain labels.
                    if (auto* view = dynamic_cast<QueueRowView*>(queueList->itemWidget(item))) {
                        view->setSelected(item == current);
                    }
                }
                showDetail();
            });
    return sidebar;
}

QWidget* OperatorWindow::buildDetail() {
    auto* detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("detail"));
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(20, 20, 20, 14);
    column->setSpacing(12);
    // Pinned above the detail, so what is on the wall reads from every scroll position.
    onAir = new OnAirPanel(
        *operations, [this](const std::string& message) { showAlert(message); },
        [this] { clearSurfaces(); }, detail);
    column->addWidget(onAir);

    auto* scroll = new QScrollArea(detail);
    scroll->setObjectName(QStringLiteral("detailScroll"));
    scroll->setAccessibleName(tr("Selected message"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    auto* panel = new BrandContentPanel(20, 16);
    auto* panelColumn = new QVBoxLayout(panel);
    // The panel's margins move to the layout and are then zeroed on the widget; kept in both
    // places they would count twice. They must be read before they are cleared.
    panelColumn->setContentsMargins(panel->contentsMargins());
    panel->setContentsMargins(0, 0, 0, 0);
    detailStack = new QStackedWidget(panel);
    detailStack->setObjectName(QStringLiteral("detailStack"));
    detailStack->addWidget(new EmptyStateView(detailStack));
    itemDetail = new ItemDetailView(
        *operations, [this](const std::string& id) { openEditor(id); },
        [this](const std::string& message) { showAlert(message); }, detailStack);
    // `undoBar` is created further down, but is read through `this` only when a message ends, by
    // which time it exists.
    itemDetail->setOnEnded(
        [this](const QString& what, const std::string& id) { undoBar->offer(what, id); });
    detailStack->addWidget(itemDetail);
    // Only the page shown sizes the panel: the buttons a message left on the hidden detail page
    // would otherwise widen the empty page past the window, the more so in longer languages.
    connect(detailStack, &QStackedWidget::currentChanged, this, [this](int shown) {
        for (int page = 0; page < detailStack->count(); ++page) {
            const auto policy = page == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
            detailStack->widget(page)->setSizePolicy(policy, policy);
        }
    });
    // The empty page became current before the connection above was made, so the hidden detail
    // page gets its starting policy by hand.
    itemDetail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    panelColumn->addWidget(detailStack);
    scroll->setWidget(panel);
    column->addWidget(scroll, 1);

    undoBar = new UndoBar(
        *operations, [this](const std::string& message) { showAlert(message); }, detail);
    column->addWidget(undoBar);
    statusBar = new ResolumeStatusBar(detail);
    column->addWidget(statusBar);
    return detail;
}

void OperatorWindow::buildActions() {
    auto* toolbar = new QToolBar(tr("Toolbar"), this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(22, 22));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setStyleSheet(
        QStringLiteral("QToolBar { background: #0F161C; border: none; border-bottom: 1px solid "
                       "rgba(255, 255, 255, 25); padding: 4px 8px; spacing: 6px; }"
                       "QToolButton { border-radius: 8px; padding: 6px; }"
                       "QToolButton:hover { background: rgba(124, 197, 234, 40); }"
                       "QToolButton:pressed { background: rgba(124, 197, 234, 70); }"));
    addToolBar(Qt::TopToolBarArea, toolbar);

    newMessage = toolbar->addAction(brandIcon(BrandIcon::Plus, Qt::white), tr("New message"));
    newMessage->setObjectName(QStringLiteral("newMessageAction"));
    newMessage->setShortcut(QKeySequence::New);
    newMessage->setToolTip(tr("New message"));
    // No id means a new message; with an id the same sheet opens that message.
    connect(newMessage, &QAction::triggered, this, [this] { openEditor(std::nullopt); });

    settings = toolbar->addAction(brandIcon(BrandIcon::Gear, Qt::white), tr("Settings"));
    settings->setObjectName(QStringLiteral("settingsAction"));
    connect(settings, &QAction::triggered, this, [this] { openSettings(); });

    clearBoth =
        toolbar->addAction(brandIcon(BrandIcon::ClearCircle, Qt::white), tr("Clear both surfaces"));
    clearBoth->setObjectName(QStringLiteral("clearAction"));
    clearBoth->setToolTip(tr("Clear both surfaces (connects the transparent clips)"));
    connect(clearBoth, &QAction::triggered, this, [this] { clearSurfaces(); });
    addSurfaceClears(toolbar, clearBoth, [this](SurfaceId surface) {
        // Capturing the shared pointer keeps the operations alive until the call has run, even if
        // the window lets go of its own.
        calls.run([show = operations, surface] { show->clearSurface(surface); }, [] {},
                  [this](const std::string& message) { showAlert(message); });
    });

    auto* phones = toolbar->addAction(brandIcon(BrandIcon::Phone, Qt::white), tr("Phones"));
    phones->setObjectName(QStringLiteral("phonesAction"));
    phones->setToolTip(tr("Phones: the join code and the PINs"));
    connect(phones, &QAction::triggered, this, [this] { openPhones(); });

    auto* importList =
        toolbar->addAction(brandIcon(BrandIcon::ListIn, Qt::white), tr("Import a list"));
    importList->setObjectName(QStringLiteral("importAction"));
    importList->setToolTip(tr("Import a list of messages (CSV or one a line)"));
    connect(importList, &QAction::triggered, this, [this] {
        chooseListToImport(this, *operations, [this](const std::string& text) { showAlert(text); });
    });
    exporter =
        new NightExporter(*operations, this, [this](const std::string& text) { showAlert(text); });
    auto* exportNight =
        toolbar->addAction(brandIcon(BrandIcon::ArchiveOut, Qt::white), tr("Export the night"));
    exportNight->setObjectName(QStringLiteral("exportAction"));
    exportNight->setToolTip(tr("Export the night: every message, the cards and "
                               "photos that aired, a contact sheet"));
    // The exporter is the connection's context, so the connection ends with it and the handler
    // cannot run on a deleted one.
    connect(exportNight, &QAction::triggered, exporter, [this] { exporter->start(); });

    testCard = toolbar->addAction(brandIcon(BrandIcon::Table, Qt::white), tr("Test the wall"));
    testCard->setObjectName(QStringLiteral("testCardAction"));
    testCard->setToolTip(
        tr("Test the wall: the test card on both surfaces for 10 s, queue untouched"));
    connect(testCard, &QAction::triggered, this, [this] { testTheWall(); });

    autoplayControls = new AutoplayControls(operations, toolbar);
    // The ON AIR panel says what autoplay does next, as the toolbar does.
    autoplayControls->repeatLineTo([this](const QString& line) {
        if (onAir) {
            onAir->setStatusLine(line);
        }
    });
    toolbar->addWidget(autoplayControls);

    // Screen readers name the icon buttons after their actions.
    for (QAction* action :
         {newMessage, settings, clearBoth, phones, importList, exportNight, testCard}) {
        // A toolbar has a button for an action only after the action was added, so this loop comes
        // after all of them. A new icon action needs a place in this list to get its name.
        toolbar->widgetForAction(action)->setAccessibleName(action->text());
    }

    auto* quit = new QAction(tr("Quit"), this);
    quit->setShortcuts(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    auto* closeWindow = new QAction(tr("Close"), this);
    closeWindow->setShortcuts(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    auto* fullScreen = new QAction(tr("Full screen"), this);
    fullScreen->setObjectName(QStringLiteral("fullScreenAction"));
    // F11 everywhere, beside the desktop's own key (which is F11 only under KDE).
    QList<QKeySequence> fullScreenKeys = QKeySequence::keyBindings(QKeySequence::FullScreen);
    // The platform's bindings may already hold F11; it is appended only if they do not, so it is
    // not listed twice.
    if (!fullScreenKeys.contains(QKeySequence(Qt::Key_F11))) {
        fullScreenKeys.append(QKeySequence(Qt::Key_F11));
    }
    fullScreen->setShortcuts(fullScreenKeys);
    // Flips the full-screen bit alone, so a maximized window is maximized again after leaving full
    // screen.
    connect(fullScreen, &QAction::triggered, this,
            [this] { setWindowState(windowState() ^ Qt::WindowFullScreen); });
    // These three have no button; a shortcut works only once its action belongs to a widget, so
    // they are added to the window.
    addActions({quit, closeWindow, fullScreen});
}

void OperatorWindow::keyPressEvent(QKeyEvent* event) {
    // In full screen the cancel key only leaves full screen and the live message stays up; it
    // takes a second press to cancel that. Turning the order round would take a message off the
    // wall by surprise.
    if (event->matches(QKeySequence::Cancel) && isFullScreen()) {
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        return;
    }
    if (event->matches(QKeySequence::Cancel)) {
        // With nothing live this does nothing, but the key press still counts as handled.
        cancelLive();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Redraws everything from the current state and not from what changed, so it can be called at any
// time and any number of times. rebuildQueue() and showDetail() take snapshots of their own, which
// lets select() use them without a full refresh.
void OperatorWindow::refresh() {
    const ShowSnapshot snapshot = operations->snapshot();
    // Whether the window is in front goes along with the snapshot, as it bears on whether a
    // message counts as seen.
    attention->observe(snapshot, isActiveWindow());
    header->showStatus(snapshot.status);
    statusBar->showStatus(snapshot);
    clearBoth->setEnabled(snapshot.activeItemId.has_value());
    onAir->showSnapshot(snapshot);
    // A change made from the command line or the VJ's page shows in an open settings sheet.
    if (auto* openSettings =
            dynamic_cast<SettingsView*>(findChild<QDialog*>(QStringLiteral("settingsView")))) {
        openSettings->showStored(snapshot.config);
    }
    // Has to come before the empty text is chosen, which depends on the items this view holds.
    shownTonight->refresh();
    // After the first messages were shown, an empty queue is no fresh start.
    emptyQueue->setText(shownTonight->items().empty()
                            ? tr("No messages yet. Use Ctrl+N or the + button to add one.")
                            : tr("Nothing waiting. Shown tonight is below; Ctrl+N adds a "
                                 "new message."));
    // The opposite of the clear action: the test card is offered only while no message is active,
    // clearing only while one is.
    testCard->setEnabled(!snapshot.activeItemId.has_value());
    rebuildQueue();
    showDetail();
    showUnseen();
}

void OperatorWindow::rebuildQueue() {
    const ShowSnapshot snapshot = operations->snapshot();
    const auto next = upNext(snapshot);
    // Read before the list is emptied, and put back once the new rows have their heights.
    const int scrolled = queueList->verticalScrollBar()->value();
    {
        // Emptying the list and setting the current row would otherwise fire currentItemChanged,
        // which marks messages as seen and redraws the detail; a mere refresh must not count as
        // the operator choosing a row.
        const QSignalBlocker blocker(queueList);
        queueList->clear();
        bool heldSeen = false;
        for (const QueueItem& item : snapshot.items) {
            // exchange() returns the old value and sets the mark, so the heading is added once,
            // above the first held item. The items keep the snapshot's order; nothing is sorted
            // here, so held items have to stand together for the heading to cover them.
            if (item.status == QueueItemStatus::Held && !std::exchange(heldSeen, true)) {
                addGroupHeading(tr("Needs approval"));
            }
            auto* entry = new QListWidgetItem(queueList);
            entry->setData(ID_ROLE, QString::fromStdString(item.id));
            const bool isSelected = selected == item.id;
            auto* row = new QueueRowView(item, isSelected, next && next->id == item.id);
            entry->setData(Qt::AccessibleTextRole, row->summary());
            if (const auto thumbnail =
                    item.photoAssetId ? thumbnails->find(*item.photoAssetId) : std::nullopt) {
                row->setThumbnail(*thumbnail);
            }
            // The list takes ownership of the row widget and deletes it with the entry, which is
            // why nobody deletes the rows of the previous build.
            queueList->setItemWidget(entry, row);
            // If the selected id is no longer in the snapshot, no row becomes current; `selected`
            // stays as it is and showDetail() turns to the empty page.
            if (isSelected) {
                queueList->setCurrentItem(entry);
            }
        }
    }
    fitRows();
    queueList->verticalScrollBar()->setValue(scrolled);
    queueStack->setCurrentWidget(snapshot.items.empty() ? queueStack->widget(0) : queueList);
}

void OperatorWindow::addGroupHeading(const QString& text) {
    auto* entry = new QListWidgetItem(queueList);
    // Without flags the heading can be neither selected nor activated. It also carries no id, so
    // it must never be treated as a message.
    entry->setFlags(Qt::NoItemFlags);
    entry->setData(Qt::AccessibleTextRole, text);
    auto* heading = brandLabel(text, Brand::font(12, QFont::Bold), Brand::orange(), nullptr);
    heading->setObjectName(QStringLiteral("needsApprovalHeading"));
    heading->setContentsMargins(10, 8, 10, 2);
    queueList->setItemWidget(entry, heading);
}

void OperatorWindow::fitRows() {
    // With a viewport of 300 and a spacing of 2 the rows get 300 - 4 - 12 = 284. The height
    // follows from the width, as wrapped text needs more lines in a narrow sidebar; so this runs
    // after each rebuild and each resize.
    const int width = queueList->viewport()->width() - 2 * queueList->spacing() - 12;
    for (int row = 0; row < queueList->count(); ++row) {
        auto* entry = queueList->item(row);
        if (auto* view = queueList->itemWidget(entry)) {
            entry->setSizeHint(QSize(width, view->heightForWidth(width)));
        }
    }
}

bool OperatorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == queueList && event->type() == QEvent::KeyPress && isGoKey(*event)) {
        // The detail's go() acts on the message it shows, so it is called only while that page is
        // up; on the empty page the key does nothing.
        if (detailStack->currentWidget() == itemDetail) {
            itemDetail->go();
        }
        // Swallowed in either case, so the list does not also use the key for its own selecting or
        // activating.
        return true;
    }
    if (watched == queueList->viewport() && event->type() == QEvent::Resize) {
        fitRows();
    }
    if (watched == queueList->viewport() && event->type() == QEvent::ToolTip) {
        // Rows let the mouse through to the list, so their tooltips ("On air") are shown here.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = rowToolTip(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, queueList->viewport());
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

QString OperatorWindow::rowToolTip(const QPoint& viewportPos) const {
    QListWidgetItem* entry = queueList->itemAt(viewportPos);
    // Nothing under the pointer or an entry without a widget both end in an empty text, which
    // makes the caller hide the tooltip.
    QWidget* row = entry ? queueList->itemWidget(entry) : nullptr;
    if (!row) {
        return {};
    }
    // Starts at the innermost widget under the pointer and climbs until one has a tooltip, so an
    // icon inside a badge can show the badge's text. The climb stops at the row, whose own tooltip
    // is not used.
    for (QWidget* under = row->childAt(row->mapFrom(queueList->viewport(), viewportPos));
         under && under != row; under = under->parentWidget()) {
        if (!under->toolTip().isEmpty()) {
            return under->toolTip();
        }
    }
    return {};
}

void OperatorWindow::showDetail() {
    const ShowSnapshot snapshot = operations->snapshot();
    // `snapshot` is a local variable so that the pointer into it stays valid until setItem() has
    // been called.
    const QueueItem* item = selected ? findItem(snapshot, *selected) : nullptr;
    if (item) {
        itemDetail->setItem(*item);
        detailStack->setCurrentWidget(itemDetail);
    } else {
        // Hiding the detail moves the keyboard focus on, to the list, which would pick a row of its
        // own and show it selected beside an empty detail: the list takes the focus without one.
        if (itemDetail->isAncestorOf(QApplication::focusWidget())) {
            queueList->setFocus(Qt::MouseFocusReason);
        }
        detailStack->setCurrentIndex(0);
    }
}

// Sets the choice from code. The rebuild runs with the list's signals blocked, so the handler for
// a changed row does not run and its steps are done here by hand. An id the snapshot does not hold
// yet is kept, and its row is selected by the refresh that first brings it.
void OperatorWindow::select(const std::string& id) {
    selected = id;
    attention->markSeen(id);
    rebuildQueue();
    showDetail();
    showUnseen();
}

void OperatorWindow::showAlert(const std::string& text) {
    // One box serves all alerts: a message that comes while it is open replaces the text shown,
    // instead of stacking a second box on top.
    if (!alert) {
        alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Ambertide"), QString(),
                                QMessageBox::NoButton, this);
        alert->setObjectName(QStringLiteral("alert"));
        // The reject role together with the escape button lets the Escape key close the box just
        // as OK does.
        auto* ok = alert->addButton(tr("OK"), QMessageBox::RejectRole);
        alert->setEscapeButton(ok);
        alert->setDefaultButton(ok);
        connect(alert, &QMessageBox::finished, this, [this] {
            // The box is still sending its own signal here, so it must not be deleted on the spot.
            // The pointer is cleared at once, so the next alert makes a new box.
            alert->deleteLater();
            alert = nullptr;
        });
    }
    alert->setText(QString::fromStdString(text));
    // open() returns immediately, so the caller and the redraws go on while the alert is up.
    alert->open();
}

void OperatorWindow::openEditor(const std::optional<std::string>& id) {
    // Sheets delete themselves once closed and their last call has answered.
    auto* editor = new MessageEditor(*operations, id, this);
    // The message just saved is the one the operator goes on with.
    QPointer<OperatorWindow> window(this);
    editor->setOnSaved([window](const std::string& saved) {
        if (window) {
            window->select(saved);
            window->focusSelectedRow();
        }
    });
    editor->open();
}

void OperatorWindow::openSettings() {
    (new SettingsView(*operations, this))->open();
}

void OperatorWindow::openPhones() {
    // One panel at a time: a second press brings the open one forward.
    if (auto* open = findChild<QDialog*>(QStringLiteral("phonesPanel"))) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* panel = new PhonesPanel(*operations, this);
    // Closing deletes the panel, so the search above finds none and the next press makes a fresh
    // one.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->show();
}

void OperatorWindow::clearSurfaces() {
    // The id is read before the call, because after the clear the snapshot no longer names an
    // active item and there would be nothing to offer back.
    const auto live = operations->snapshot().activeItemId;
    calls.run([show = operations] { show->clearLive(); },
              [this, live] {
                  // Clearing with nothing live still goes through, but then no undo is offered.
                  if (live) {
                      undoBar->offer(tr("Cleared"), *live);
                  }
              },
              [this](const std::string& message) { showAlert(message); });
}

void OperatorWindow::cancelLive() {
    const auto live = operations->snapshot().activeItemId;
    if (!live) {
        return;
    }
    // The id read above goes into both the call and the undo offer, so both concern the same
    // message even if another goes live meanwhile.
    calls.run([show = operations, id = *live] { show->cancelItem(id); },
              [this, id = *live] { undoBar->offer(tr("Canceled"), id); },
              [this](const std::string& message) { showAlert(message); });
}

void OperatorWindow::testTheWall() {
    // A successful test needs no answer here; only a failure is told.
    calls.run([show = operations] { show->testTheWall(); }, [] {},
              [this](const std::string& message) { showAlert(message); });
}

// Passes the request on to each part listed, since each has background calls of its own. The parts
// must still exist, so this belongs before the window is destroyed.
void OperatorWindow::stopBackgroundCalls() {
    calls.requestStop();
    itemDetail->stopBackgroundCalls();
    onAir->stopBackgroundCalls();
    shownTonight->stopBackgroundCalls();
    thumbnails->stopBackgroundCalls();
    undoBar->stopBackgroundCalls();
    autoplayControls->stopBackgroundCalls();
}

} // namespace ambertide
