/*
 * Drives the operator window against a FakeShow: a test changes the show, lets the window catch
 * up, then checks widgets found by object name. Changes reach the window through a queued signal,
 * so a test has to run the event loop through settled() before it reads what such a change should
 * have drawn. A test that writes to the store directly also calls refresh() on the state, or the
 * window would not hear of it. The onSend and onClear hooks make the show slow or failing.
 * StatusTextsTest needs no window and checks the wording functions alone.
 */
#include "core/errors.hpp"
#include "fake_show.hpp"
#include "ui/brand.hpp"
#include "ui/item_detail_view.hpp"
#include "ui/message_editor.hpp"
#include "ui/operator_window.hpp"
#include "ui/status_texts.hpp"
#include "ui_test_support.hpp"
#include "window_fixture.hpp"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>
#include <future>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::FakeShow;

// Shorthand over the fixture's window and show. The lookups go by object name, so renaming a
// widget in the window breaks these tests at run time and not at compile time.
class OperatorWindowTest : public testing::WindowFixture {
protected:
    QString text(const char* name) { return find<QLabel>(name)->text(); }
    // Compared by pointer with find("emptyState") or find("itemDetail") to tell which page of the
    // stack is on top.
    QWidget* detailPage() { return find<QStackedWidget>("detailStack")->currentWidget(); }
    // Searches inside the item detail only, so a widget of the same name elsewhere in the window
    // cannot match.
    QPushButton* button(const char* name) {
        return find<ItemDetailView>("itemDetail")->findChild<QPushButton*>(QLatin1String(name));
    }
    // Null is a meaningful answer here: tests wait for it to turn non-null after a failure and
    // null again after the alert is dismissed.
    QMessageBox* alert() { return find<QMessageBox>("alert"); }
    // The window redraws once the queued change signal reaches the main thread.
    bool settled(const std::function<bool()>& condition) { return QTest::qWaitFor(condition); }
};

// Nothing changes after the window is built, so these checks read the widgets at once, without
// settled().
TEST_F(OperatorWindowTest, EmptyQueueShowsOnlyTheHintAndTheEmptyState) {
    EXPECT_EQ(find<QStackedWidget>("queueStack")->currentWidget(), find("emptyQueueText"));
    EXPECT_EQ(text("emptyQueueText"), QStringLiteral("No messages yet. Use Ctrl+N or the + "
                                                     "button to add one."));
    EXPECT_EQ(detailPage(), find("emptyState"));
    EXPECT_FALSE(find<QAction>("clearAction")->isEnabled());
    // The show has recorded its start and nothing else, so an empty window neither sends nor
    // clears on its own.
    EXPECT_EQ(show->calls(), std::vector<std::string>{"start"});
    EXPECT_EQ(text("statusText"), QStringLiteral("Resolume: not contacted yet"));
    EXPECT_EQ(text("wallSurface"), QStringLiteral("Wall: nothing"));
    EXPECT_EQ(text("screenSurface"), QStringLiteral("4K: nothing"));
}

TEST_F(OperatorWindowTest, QueueFollowsTheShowStateAndSelectionShowsTheDetail) {
    QueueItem first = show->add("7", "Happy birthday Johanna!");
    QueueItem second = show->add("12", "Table 12 says hi");
    auto* list = find<QListWidget>("queueList");
    // Both additions must have reached the list before rows are looked up, because rowOf gives -1
    // for an id without a row.
    ASSERT_TRUE(settled([&] { return list->count() == 2; }));
    EXPECT_EQ(find<QStackedWidget>("queueStack")->currentWidget(), list);
    EXPECT_NE(testing::rowOf(*list, second.id), -1);

    // Goes through the list's current row instead of window->select(), which covers the path from
    // the operator's click to the window's selection.
    list->setCurrentRow(testing::rowOf(*list, first.id));
    EXPECT_EQ(window->selection(), first.id);
    EXPECT_EQ(detailPage(), find("itemDetail"));
    EXPECT_EQ(text("detailMessage"), QStringLiteral("Happy birthday Johanna!"));
    EXPECT_EQ(text("detailTable"), QStringLiteral("7"));
    EXPECT_EQ(text("detailLayout"), QStringLiteral("AUTO"));

    // The selection outlives the item's place in the list; the detail falls back to empty.
    show->state().deleteItem(first.id);
    ASSERT_TRUE(settled([&] { return detailPage() == find("emptyState"); }));
    EXPECT_EQ(window->selection(), first.id);
}

TEST_F(OperatorWindowTest, ActionButtonsFollowTheStatus) {
    // One status and the buttons it allows. The into function moves a freshly queued item to that
    // status, visible names the buttons that must show while the others must be hidden, and an
    // empty sendText skips the check of the send button's label.
    struct Case {
        const char* name;
        std::function<void(FakeShow&, const std::string&)> into;
        std::vector<std::string> visible;
        QString sendText;
    };
    const Case cases[] = {
        {"queued",
         [](FakeShow&, const std::string&) {},
         {"sendButton", "editButton", "deleteButton"},
         QStringLiteral("Send")},
        {"failed",
         [](FakeShow& s, const std::string& id) {
             s.state().mutateStatus(id, QueueItemStatus::Failed, "Resolume didn't answer.");
         },
         {"sendButton", "editButton", "deleteButton"},
         QStringLiteral("Retry")},
        {"live", [](FakeShow& s, const std::string& id) { s.makeLive(id); }, {"cancelButton"}, {}},
        {"expired",
         [](FakeShow& s, const std::string& id) {
             s.state().mutateStatus(id, QueueItemStatus::Expired, std::nullopt);
         },
         {},
         {}},
        {"held",
         [](FakeShow& s, const std::string& id) {
             // Held is written straight to the store, so the state has to be refreshed by hand;
             // the mutateStatus cases above go through the state itself.
             s.store().markQueueItemStatus(id, QueueItemStatus::Held, std::nullopt);
             s.state().refresh();
         },
         {"approveButton", "rejectButton"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueItem item = show->add("3", c.name);
        c.into(*show, item.id);
        // The checks below do not wait, so they rely on select() drawing the item's current status
        // before it returns.
        window->select(item.id);
        // All six buttons are checked in each case, because the same detail is reused: after
        // "failed", the "live" case must hide the send button that was just showing.
        for (const char* name : {"sendButton", "editButton", "deleteButton", "cancelButton",
                                 "approveButton", "rejectButton"}) {
            // The elements are std::string, so find compares the characters of the name and not
            // the pointers.
            const bool expected =
                std::find(c.visible.begin(), c.visible.end(), name) != c.visible.end();
            // isVisible() is also false when a parent is hidden, so this holds only with the
            // window shown and the item page on top.
            EXPECT_EQ(button(name)->isVisible(), expected) << name;
        }
        if (!c.sendText.isEmpty()) {
            EXPECT_EQ(button("sendButton")->text(), c.sendText);
        }
    }
}

// The action depends on a live item and not on a filled queue: with one queued item it is still
// disabled.
TEST_F(OperatorWindowTest, ClearButtonIsEnabledOnlyWhileAnItemIsLive) {
    auto* clear = find<QAction>("clearAction");
    QueueItem item = show->add("1", "Going live");
    ASSERT_TRUE(settled([&] { return find<QListWidget>("queueList")->count() == 1; }));
    EXPECT_FALSE(clear->isEnabled());
    show->makeLive(item.id);
    ASSERT_TRUE(settled([&] { return clear->isEnabled(); }));

    // The error thrown by the show has to end up as the alert's text, word for word.
    show->onClear = [] { throw ShowError::upstream("Resolume is unreachable at 127.0.0.1:8080"); };
    clear->trigger();
    ASSERT_TRUE(settled([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->text(), QStringLiteral("Resolume is unreachable at 127.0.0.1:8080"));

    // The alert has not been dismissed at this point. The action goes by the item's status, so
    // leaving Live disables it even though the clear itself failed.
    show->state().mutateStatus(item.id, QueueItemStatus::Canceled, std::nullopt);
    EXPECT_TRUE(settled([&] { return !clear->isEnabled(); }));
}

TEST_F(OperatorWindowTest, FailedSendShowsTheAlertAndLeavesTheButtonsUsable) {
    const std::string message = "Resolume didn't confirm the clips. Tap Retry.";
    // The failure reaches the window in two ways: as a status change through the queued signal and
    // as the error thrown by the send. The hook runs off the main thread and captures by
    // reference, so message has to outlive the send.
    show->onSend = [&](const std::string& id) {
        show->state().mutateStatus(id, QueueItemStatus::Failed, message);
        throw ShowError::upstream(message);
    };
    QueueItem item = show->add("5", "Will fail");
    window->select(item.id);
    QTest::mouseClick(button("sendButton"), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->text(), QString::fromStdString(message));
    // Waited for separately from the alert, since the failed status travels by its own route and
    // may be drawn later.
    ASSERT_TRUE(settled([&] { return button("sendButton")->text() == QStringLiteral("Retry"); }));
    // A running send disables this button, so finding it enabled shows that the busy state ends on
    // failure too.
    EXPECT_TRUE(button("sendButton")->isEnabled());
    EXPECT_TRUE(button("deleteButton")->isEnabled());
    EXPECT_EQ(text("detailError"), QString::fromStdString(message));

    // Dismissing clears the alert.
    QTest::keyClick(alert(), Qt::Key_Escape);
    EXPECT_TRUE(settled([&] { return alert() == nullptr; }));
}

TEST_F(OperatorWindowTest, EditOpensTheEditorOnTheItemAndDeleteRemovesIt) {
    QueueItem item = show->add("8", "Fix my typo");
    window->select(item.id);
    // The click has to return with the editor still open. A dialog that ran its own event loop
    // here would hold the test inside the click.
    QTest::mouseClick(button("editButton"), Qt::LeftButton);
    auto* editor = find<MessageEditor>("messageEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(testing::child<QLabel>(editor, "sheetTitle")->text(), QStringLiteral("Edit Message"));
    EXPECT_EQ(testing::child<QPlainTextEdit>(editor, "messageField")->toPlainText(),
              QStringLiteral("Fix my typo"));
    // Leaves the editor before the delete, which then acts on the item that is still selected.
    editor->reject();

    QTest::mouseClick(button("deleteButton"), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return detailPage() == find("emptyState"); }));
    // Deleting marks the stored item and keeps it, so the store still finds it by its id after the
    // detail has emptied.
    EXPECT_EQ(show->store().getQueueItem(item.id)->status, QueueItemStatus::Deleted);
    EXPECT_EQ(alert(), nullptr);
}

// The promise keeps the send waiting until the test releases it, so the busy period lasts exactly
// as long as the checks need and no sleep has to be tuned.
TEST_F(OperatorWindowTest, WindowAnswersWhileASendWaits) {
    std::promise<void> release;
    // std::function needs a callable that can be copied and std::future can only be moved, so the
    // hook captures a shared_future.
    std::shared_future<void> released = release.get_future().share();
    show->onSend = [released](const std::string&) { released.wait(); };
    QueueItem item = show->add("9", "Slow Resolume");
    window->select(item.id);
    QTest::mouseClick(button("sendButton"), Qt::LeftButton);
    // Read without waiting: the click itself must disable the button before it returns, or a
    // second click could start another send.
    EXPECT_FALSE(button("sendButton")->isEnabled());

    // The main thread still takes input: the editor opens from its shortcut.
    window->activateWindow();
    // Qt fires a window's shortcuts only while that window is active, so Ctrl+N would be lost
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    MessageEditor* editor = nullptr;
    ASSERT_TRUE(
        settled([&] { return (editor = find<MessageEditor>("messageEditor")) != nullptr; }));
    EXPECT_TRUE(editor->isVisible());
    editor->reject();

    // Lets the hook return. Should an assertion above leave the test early, destroying the promise
    // makes the future ready as well, so the send does not wait forever.
    release.set_value();
    // Live shows a moment before the send's own answer ends the busy state.
    ASSERT_TRUE(settled([&] {
        return button("cancelButton")->isVisible() && button("cancelButton")->isEnabled();
    }));
    EXPECT_TRUE(find<QAction>("clearAction")->isEnabled());
}

TEST_F(OperatorWindowTest, RowsShowTheLiveDotAndTheLastError) {
    QueueItem live = show->add("<i>T9</i>", "On the wall"); // the operator's label, as typed
    QueueItem failed = show->add("2", "Broken");
    show->state().mutateStatus(failed.id, QueueItemStatus::Failed, "Couldn't render the cards: x");
    show->makeLive(live.id);
    auto* list = find<QListWidget>("queueList");
    // For an id without a row, rowOf gives -1 and item(-1) gives null. dot() tests for that, so it
    // can be polled before the rows exist.
    auto row = [&](const std::string& id) { return list->item(testing::rowOf(*list, id)); };
    auto dot = [&](const std::string& id) {
        return row(id) ? list->itemWidget(row(id))->findChild<QWidget*>(QLatin1String("liveDot"))
                       : nullptr;
    };
    ASSERT_TRUE(settled([&] { return dot(live.id) != nullptr; }));
    EXPECT_EQ(dot(live.id)->toolTip(), QStringLiteral("On air"));
    // dot() is null for a missing row too; the checks on failedRow below show that this row does
    // exist.
    EXPECT_EQ(dot(failed.id), nullptr);
    // The rows let the mouse through to the list; hovering the dot still shows its tooltip.
    QWidget* viewport = list->viewport();
    // The event goes to the viewport, so the dot's centre is converted to viewport coordinates
    // first. sendEvent delivers at once, which is why the tooltip can be read on the next line.
    const QPoint overDot = dot(live.id)->mapTo(viewport, dot(live.id)->rect().center());
    QHelpEvent hover(QEvent::ToolTip, overDot, viewport->mapToGlobal(overDot));
    QCoreApplication::sendEvent(viewport, &hover);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("On air"));
    // The tooltip belongs to the whole application, so it is taken down before it can carry over
    // into another check.
    QToolTip::hideText();
    auto* table = list->itemWidget(row(live.id))->findChild<QLabel*>(QLatin1String("rowTable"));
    EXPECT_EQ(table->text(), QStringLiteral("<i>T9</i>"));
    // text() returns the same string in either format; only the plain format proves that the tags
    // are shown as typed and not turned into italics.
    EXPECT_EQ(table->textFormat(), Qt::PlainText);
    QWidget* failedRow = list->itemWidget(row(failed.id));
    EXPECT_EQ(failedRow->findChild<QLabel*>(QLatin1String("rowError"))->text(),
              QStringLiteral("Couldn't render the cards: x"));
    EXPECT_EQ(failedRow->findChild<QLabel*>(QLatin1String("statusBadge"))->text(),
              QStringLiteral("failed"));
    // A screen reader gets the row as one sentence: table 2, the status failed, the message
    // Broken, then the error.
    EXPECT_EQ(row(failed.id)->data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Table 2, failed: Broken. Couldn't render the cards: x"));
}

TEST_F(OperatorWindowTest, StatusBarShowsResolumeAndBothSurfaces) {
    ServerStatus status = ServerStatus::initial();
    status.resolume = ResolumeState::Connected;
    status.message = "2 layers mapped";
    status.version = "Arena 7.20.1";
    status.lastOkAt = "2026-01-01T20:00:00.000Z";
    // The clip's name is given here, yet the bar is expected to say only "other clip".
    status.surfaces[SurfaceId::Wall] = SurfaceLiveView::other("Intro loop", std::nullopt);
    status.surfaces[SurfaceId::Screen] = SurfaceLiveView::clear();
    show->state().setStatus(status);
    // A single setStatus() carries the whole status, so once the wall's text has changed the other
    // labels are read without waiting.
    ASSERT_TRUE(settled([&] { return text("wallSurface") == QStringLiteral("Wall: other clip"); }));
    EXPECT_EQ(text("screenSurface"), QStringLiteral("4K: clear"));
    EXPECT_EQ(text("statusText"), QStringLiteral("Resolume: connected \u2014 2 layers mapped"));
    EXPECT_EQ(text("statusVersion"), QStringLiteral("Arena 7.20.1"));
    // The header has the state alone; the message that follows the dash in the bar is left to the
    // tooltip of the header's dot.
    EXPECT_EQ(text("headerResolume"), QStringLiteral("Resolume: connected"));
    EXPECT_EQ(find("headerDot")->toolTip(),
              QStringLiteral("Resolume: connected \u2014 2 layers mapped"));

    // A long message wraps inside the bar, which then still fits the window.
    const int width = window->width();
    status.resolume = ResolumeState::Unreachable;
    status.message = "Can't reach Resolume at http://192.168.100.200:8080/api/v1 (timed out). Is "
                     "Arena running with Preferences > Webserver enabled? Check the address and "
                     "the port in the settings, and that both computers share the network.";
    show->state().setStatus(status);
    ASSERT_TRUE(
        settled([&] { return text("statusText").contains(QStringLiteral("unreachable")); }));
    // A layout's minimum width can push a window wider, so both the bar's minimum and the window's
    // real width are compared with the width taken before the long message.
    EXPECT_LE(find("resolumeStatusBar")->minimumSizeHint().width(), width);
    EXPECT_EQ(window->width(), width);
}

TEST(StatusTextsTest, ResolumeAndSurfaceWords) {
    struct Case {
        ResolumeState state;
        std::optional<std::string> message, version, lastOkAt;
        std::string expected;
    };
    // The first two rows differ only in lastOkAt: without it Connecting reads "not contacted yet",
    // with it "connecting". The third has no lastOkAt either but carries a message and a version,
    // and reads "connecting", so lastOkAt does not decide alone. Its version must not appear in
    // the text.
    const Case cases[] = {
        {ResolumeState::Connecting, {}, {}, {}, "Resolume: not contacted yet"},
        {ResolumeState::Connecting, {}, {}, "2026-01-01T20:00:00.000Z", "Resolume: connecting"},
        {ResolumeState::Connecting, "retrying", "7.20", {}, "Resolume: connecting \u2014 retrying"},
        {ResolumeState::Connected, "ok", {}, {}, "Resolume: connected \u2014 ok"},
        {ResolumeState::Unreachable, {}, {}, {}, "Resolume: unreachable"},
        {ResolumeState::Invalid,
         "Layer 3 is missing",
         {},
         {},
         "Resolume: invalid \u2014 Layer 3 is missing"},
    };
    for (const Case& c : cases) {
        ServerStatus status = ServerStatus::initial();
        status.resolume = c.state;
        status.message = c.message;
        status.version = c.version;
        status.lastOkAt = c.lastOkAt;
        EXPECT_EQ(resolumeStatusText(status), c.expected);
    }

    ServerStatus status;
    status.surfaces[SurfaceId::Wall] = SurfaceLiveView::card("id", "x.png");
    status.surfaces[SurfaceId::Screen] = SurfaceLiveView::none();
    EXPECT_EQ(surfaceText(status, SurfaceId::Wall), "card");
    EXPECT_EQ(surfaceText(status, SurfaceId::Screen), "nothing");
    // A surface missing from the map reads the same as one set to none(), so the lookup must cope
    // with an absent key.
    status.surfaces.clear();
    EXPECT_EQ(surfaceText(status, SurfaceId::Wall), "nothing");
}

// Under the previews the detail says when the item's letters on the wall come out below the
// legible height (a tenth of the 909 px wall, or the setting), and nothing otherwise.
TEST_F(OperatorWindowTest, DetailWarnsWhenTheLettersOnTheWallAreSmall) {
    // The letter height stored with the item's cards, the minWallLetterHeight setting, and the
    // warning expected from the two. A height of nullopt means that none was stored, and that
    // gives no warning.
    struct Case {
        std::optional<std::int64_t> letters;
        std::int64_t setting;
        QString warning; // empty: none shown
    };
    // With the setting at 0 the limit is a tenth of the wall in whole pixels, 909 / 10 = 90, so 89
    // warns and 90 does not. A setting above 0 replaces that limit: 110 is below 120 and warns,
    // while 52 is above 40 and does not.
    const Case cases[] = {
        {52, 0, QStringLiteral("Long message: letters on the wall are 52 px tall")},
        {89, 0, QStringLiteral("Long message: letters on the wall are 89 px tall")},
        {90, 0, {}},
        {310, 0, {}},
        {std::nullopt, 0, {}},
        {110, 120, QStringLiteral("Long message: letters on the wall are 110 px tall")},
        {52, 40, {}},
    };
    // Looked up once, since the label exists while hidden and is shared by all the cases.
    auto* warning = find<QLabel>("detailWallLetters");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters.value_or(-1));
        // Set in each case, even to 0, so that the limit of the case before does not carry over.
        show->updateSettings({{"minWallLetterHeight", c.setting}});
        QueueItem item = show->add("4", "Letters " + std::to_string(c.letters.value_or(-1)));
        show->store().setCardPaths(item.id, CardPaths{"0123456789abcdef", "w.png", "s.png"},
                                   c.letters);
        show->state().refresh();
        window->select(item.id);
        ASSERT_TRUE(settled([&] { return detailPage() == find("itemDetail"); }));
        // From the second case on the item page is already showing, so the wait above passes at
        // once. This one waits until the detail holds the new height, which differs between
        // neighbouring cases.
        ASSERT_TRUE(settled([&] {
            return find<ItemDetailView>("itemDetail")->item()->wallLetterHeight == c.letters;
        }));
        EXPECT_EQ(warning->isVisible(), !c.warning.isEmpty());
        if (!c.warning.isEmpty()) {
            EXPECT_EQ(warning->text(), c.warning);
        }
    }
}

TEST_F(OperatorWindowTest, PreviewsShowCardsOnceTheirFilesExist) {
    QueueItem item = show->add("4", "Cards");
    const std::string key = "0123456789abcdef";
    show->store().setCardPaths(item.id, CardPaths{key, "wall.png", "screen.png"});
    show->state().refresh();
    window->select(item.id);
    auto* wall = find<CardPreviewSlot>("wallPreview");
    auto* screen = find<CardPreviewSlot>("screenPreview");
    // The link is only in the preview's tooltip.
    auto* link = wall->findChild<QLabel*>(QLatin1String("previewArea"));
    // The link is built around the card key: key 0123456789abcdef gives
    // card-0123456789abcdef-wall.png.
    ASSERT_TRUE(settled([&] { return !link->toolTip().isEmpty(); }));
    EXPECT_EQ(link->toolTip(),
              QStringLiteral("/api/v1/assets/cards/card-0123456789abcdef-wall.png"));
    // No card files yet: both keep their placeholder.
    EXPECT_FALSE(wall->hasImage());
    EXPECT_FALSE(screen->hasImage());
    EXPECT_EQ(wall->findChild<QLabel*>(QLatin1String("previewArea"))->text(),
              QStringLiteral("Card renders when the message is sent or previewed"));

    // The wall thumbnail's file of a card key, where the show keeps its cards.
    auto wallThumb = [&](const std::string& cardKey) {
        // Copies the item, swaps in the key and asks the show for the path, so the test does not
        // repeat how card files are named.
        QueueItem carded = item;
        carded.cardKey = cardKey;
        return QString::fromStdString(show->itemCardFiles(carded)->wallThumb);
    };
    QImage card(64, 16, QImage::Format_ARGB32);
    card.fill(Qt::white);
    ASSERT_TRUE(card.save(wallThumb(key)));
    // A new key loads the previews again.
    show->store().setCardPaths(item.id, CardPaths{"fedcba9876543210", "w.png", "s.png"});
    // The file has to be in place before refresh() announces the new key, because the change of
    // key is what makes the preview load again.
    ASSERT_TRUE(card.save(wallThumb("fedcba9876543210")));
    show->state().refresh();
    EXPECT_TRUE(settled([&] { return wall->hasImage(); }));
    // Only the wall's thumbnail was written, so the screen keeps its placeholder: each slot
    // depends on its own file.
    EXPECT_FALSE(screen->hasImage());
}

} // namespace
} // namespace ambertide
