// The desk's way from one message to the next: Up next, the GO key, Replace on air, and which
// message is selected after a save or a delete.

#include "fake_show.hpp"
#include "ui/brand.hpp"
#include "ui/item_detail_view.hpp"
#include "ui/message_editor.hpp"
#include "ui/operator_window.hpp"
#include "ui/queue_row_view.hpp"
#include "ui_test_support.hpp"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace ambertide {
namespace {

using testing::FakeShow;

// Sets up the same show and window as WindowFixture, and also keeps the queue list at hand, since
// nearly all of these tests work on its rows.
class WindowGoTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<OperatorWindow>(show);
        window->show();
        // The window owns the list, so this pointer is good only until TearDown resets the window.
        list = window->findChild<QListWidget*>(QStringLiteral("queueList"));
    }
    void TearDown() override { window.reset(); }

    // Runs the event loop until the condition holds or Qt's default timeout passes, and returns
    // whether it held. The window's updates arrive through that loop, so a plain sleep would not
    // do.
    bool settled(const std::function<bool()>& condition) { return QTest::qWaitFor(condition); }
    // Saves "Saved" at table 9 through the editor and waits until the window selected it.
    void saveNewMessage() {
        window->openEditor(std::nullopt);
        auto* editor = window->findChild<MessageEditor*>(QStringLiteral("messageEditor"));
        ASSERT_NE(editor, nullptr);
        testing::child<QLineEdit>(editor, "tableField")->setText(QStringLiteral("9"));
        testing::child<QPlainTextEdit>(editor, "messageField")
            ->setPlainText(QStringLiteral("Saved"));
        // A click on a disabled button does nothing, so the save has to wait until the editor
        // accepts the fields.
        ASSERT_TRUE(settled([&] { return editor->saveButton()->isEnabled(); }));
        editor->saveButton()->click();
        // The selection can be empty or still on an older message for a while, so the stored text
        // of the selected item decides, not the mere presence of a selection.
        ASSERT_TRUE(settled([&] {
            const auto selected = window->selection()
                                      ? show->store().getQueueItem(*window->selection())
                                      : std::nullopt;
            return selected && selected->message == "Saved";
        }));
    }
    // Null while the queue has no row for the item, which lets the tests wait for a row to appear
    // or vanish. Fetch the row anew after a change instead of keeping the pointer, as the list may
    // replace its widgets. The cast relies on the list holding only QueueRowView widgets.
    QueueRowView* row(const std::string& id) {
        const int at = testing::rowOf(*list, id);
        return at < 0 ? nullptr : static_cast<QueueRowView*>(list->itemWidget(list->item(at)));
    }
    QPushButton* detailButton(const char* name) {
        return window->findChild<ItemDetailView*>(QStringLiteral("itemDetail"))
            ->findChild<QPushButton*>(QLatin1String(name));
    }
    // Matches the whole call, so "replace ID" is not taken for "send ID".
    bool called(const std::string& call) {
        const auto calls = show->calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    std::shared_ptr<FakeShow> show = std::make_shared<FakeShow>();
    std::unique_ptr<OperatorWindow> window;
    QListWidget* list = nullptr;
};

TEST_F(WindowGoTest, TheOldestWaitingMessageIsUpNext) {
    const QueueItem oldest = show->add("1", "First in");
    // Stored times keep whole milliseconds: the two must not share one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const QueueItem newer = show->add("2", "Second in");
    ASSERT_TRUE(settled([&] { return row(newer.id) != nullptr; }));
    // The mark is a child widget that exists only in the row that is up next, so its absence is
    // checked as null.
    EXPECT_NE(testing::child(row(oldest.id), "upNextMark"), nullptr);
    EXPECT_EQ(testing::child(row(newer.id), "upNextMark"), nullptr);
    // With the oldest on air, the newer one is the oldest still waiting, and the mark has to move
    // to it.
    show->makeLive(oldest.id);
    ASSERT_TRUE(settled([&] { return testing::child(row(newer.id), "upNextMark") != nullptr; }));
}

TEST_F(WindowGoTest, SpaceAndReturnOnTheSelectedRowSendIt) {
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        // Each key starts with nothing on air. Otherwise the button and key would replace the live
        // message, and the record would not show a send.
        show->clearLive();
        show->state().refresh();
        const QueueItem item = show->add("3", "Go");
        window->select(item.id);
        list->setFocus();
        QTest::keyClick(list, key);
        ASSERT_TRUE(settled([&] { return called("send " + item.id); })) << key;
        // The snapshot can show the item live before the detail has finished the send. Waiting for
        // both means the second key press is ignored because the row is live, not because the desk
        // is busy.
        ASSERT_TRUE(settled([&] {
            return show->snapshot().activeItemId == item.id &&
                   !window->findChild<ItemDetailView*>(QStringLiteral("itemDetail"))->isBusy();
        }));
        // On the live row there is nothing to send.
        QTest::keyClick(list, key);
        show->state().mutateStatus(item.id, QueueItemStatus::Canceled, std::nullopt);
    }
    const auto calls = show->calls();
    // Two keys with one send each make 2. Had the second press on a live row sent again, the count
    // would be higher.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.starts_with("send "); }),
              2);
}

TEST_F(WindowGoTest, SendReadsReplaceOnAirWhileAnotherMessageIsLive) {
    const QueueItem onAir = show->add("4", "On the wall");
    const QueueItem next = show->add("5", "Next one");
    show->makeLive(onAir.id);
    window->select(next.id);
    // The text changes only once the window has heard of the live message, and the click must come
    // after that to be a replace.
    ASSERT_TRUE(settled(
        [&] { return detailButton("sendButton")->text() == QStringLiteral("Replace on air"); }));
    QTest::mouseClick(detailButton("sendButton"), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return show->snapshot().activeItemId == next.id; }));
    // The desk asks for one replace rather than a send, and the message that was on air ends as
    // canceled.
    EXPECT_TRUE(called("replace " + next.id));
    EXPECT_FALSE(called("send " + next.id));
    EXPECT_EQ(show->store().getQueueItem(onAir.id)->status, QueueItemStatus::Canceled);
}

TEST_F(WindowGoTest, TheMessageJustSavedIsSelected) {
    show->add("6", "Older");
    saveNewMessage();
    const auto saved = show->store().getQueueItem(*window->selection());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->message, "Saved");
    // The row is checked for null first, because the selection can be there before the list has
    // its row.
    ASSERT_TRUE(settled([&] { return row(saved->id) && row(saved->id)->isSelected(); }));
    EXPECT_EQ(testing::child<QLabel>(window.get(), "detailMessage")->text(),
              QStringLiteral("Saved"));
}

// The focus goes with the selection to the saved row, wherever it was before the editor opened,
// so that a screen reader reads the new message.
TEST_F(WindowGoTest, TheRowJustSavedTakesTheFocus) {
    const QueueItem older = show->add("6", "Older");
    ASSERT_TRUE(settled([&] { return row(older.id) != nullptr; }));
    QWidget* before = window->findChild<QPushButton*>(QStringLiteral("sendButton"));
    window->select(older.id);
    // Puts the focus on a button outside the list, so the test cannot pass just because the focus
    // stayed where it was.
    before->setFocus();
    saveNewMessage();
    const std::string saved = *window->selection();
    // The check for a current item matters: with no current row and no row for the saved item both
    // numbers are -1, and the comparison alone would pass.
    ASSERT_TRUE(settled(
        [&] { return list->currentItem() && testing::rowOf(*list, saved) == list->currentRow(); }));
    // Asks the window for its focus widget, which works even when the window is not the active
    // one. hasFocus() would also need activation.
    EXPECT_TRUE(settled([&] { return window->focusWidget() == list; }));
}

TEST_F(WindowGoTest, AfterADeleteNoRowLooksSelectedWhileTheDetailIsEmpty) {
    // Three rows, with the middle one deleted, leave a neighbour on either side that the list
    // could wrongly pick as its new current row.
    const QueueItem first = show->add("7", "One");
    const QueueItem second = show->add("8", "Two");
    const QueueItem third = show->add("9", "Three");
    ASSERT_TRUE(settled([&] { return row(third.id) != nullptr; }));
    // Goes through the list's current row instead of window->select(), the way a click or an arrow
    // key would.
    list->setCurrentRow(testing::rowOf(*list, second.id));
    list->setFocus();
    QTest::mouseClick(detailButton("deleteButton"), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return row(second.id) == nullptr; }));
    auto* detail = window->findChild<QStackedWidget*>(QStringLiteral("detailStack"));
    const bool detailShown = detail->currentWidget()->objectName() == QStringLiteral("itemDetail");
    // With the detail empty the right side is false for both rows, so neither may look selected,
    // even if the list still has a current row.
    for (const QueueItem& item : {first, third}) {
        // A row painted selected is the one the detail shows, and the other way round.
        EXPECT_EQ(row(item.id)->isSelected(), detailShown && window->selection() == item.id)
            << item.message;
    }
    EXPECT_FALSE(detailShown);
}

} // namespace
} // namespace ambertide

namespace ambertide {
namespace {

// Reads only the action's shortcuts and presses no key. The standard bindings differ between
// platforms and may be none, in which case the loop checks nothing and F11 alone has to be there.
TEST(WindowFullScreen, F11TogglesFullScreenWhateverTheDesktop) {
    auto show = std::make_shared<testing::FakeShow>();
    OperatorWindow window(show);
    auto* action = window.findChild<QAction*>(QStringLiteral("fullScreenAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->shortcuts().contains(QKeySequence(Qt::Key_F11)));
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::FullScreen)) {
        EXPECT_TRUE(action->shortcuts().contains(key)) << key.toString().toStdString();
    }
}

} // namespace
} // namespace ambertide
