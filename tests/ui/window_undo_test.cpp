// Undo after a Delete, Cancel or Clear at the desk, and "Shown tonight" with Show again.

#include "fake_show.hpp"
#include "ui/brand.hpp"
#include "ui/item_detail_view.hpp"
#include "ui/on_air_panel.hpp"
#include "ui/operator_window.hpp"
#include "ui/shown_tonight_view.hpp"
#include "ui/undo_bar.hpp"
#include "ui_test_support.hpp"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace ambertide {
namespace {

using testing::FakeShow;

class WindowUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<OperatorWindow>(show);
        window->show();
        // Found once and kept for the whole test; the window owns the bar, so the pointer is good
        // only until TearDown resets the window.
        bar = window->findChild<UndoBar*>(QStringLiteral("undoBar"));
    }
    void TearDown() override { window.reset(); }

    bool settled(const std::function<bool()>& condition) { return QTest::qWaitFor(condition); }
    // Searches all descendants by object name and gives null when there is none, so a renamed
    // button shows up as a null pointer in the tests.
    QPushButton* button(const QObject* parent, const char* name) {
        return parent->findChild<QPushButton*>(QLatin1String(name));
    }
    QPushButton* detailButton(const char* name) {
        return button(window->findChild<ItemDetailView*>(QStringLiteral("itemDetail")), name);
    }
    // Reads the stored item rather than what the window displays. The id must exist, as the result
    // is dereferenced unchecked.
    QueueItemStatus status(const std::string& id) { return show->store().getQueueItem(id)->status; }
    // Waits for the bar's offer, then takes it.
    void undo(const QString& said, const std::string& id) {
        // Checking the offered id as well as visibility keeps an offer left from an earlier action
        // from passing for this one. A failed ASSERT leaves only this helper, so the calling test
        // goes on to its next line.
        ASSERT_TRUE(settled([&] { return bar->isVisible() && bar->offered() == id; })) << id;
        EXPECT_EQ(testing::child<QLabel>(bar, "undoText")->text(),
                  said + QStringLiteral(" \u00b7"));
        // The bar hides within the click itself, but the item's status may change later, so
        // callers wait for the status after this returns.
        button(bar, "undoButton")->click();
        EXPECT_FALSE(bar->isVisible());
    }

    std::shared_ptr<FakeShow> show = std::make_shared<FakeShow>();
    std::unique_ptr<OperatorWindow> window;
    UndoBar* bar = nullptr;
};

// A rejected phone message comes back waiting for approval, not into the queue.
TEST_F(WindowUndoTest, AnUndoneRejectWaitsForApprovalAgain) {
    const QueueItem held = show->state().createItem("LAN", "Maybe later", std::nullopt,
                                                    CardLayout::Auto, QueueItemStatus::Held);
    window->select(held.id);
    QTest::mouseClick(detailButton("rejectButton"), Qt::LeftButton);
    // A reject is stored as Deleted, the same status a plain delete gives; only the bar's word and
    // the status that undo restores tell the two apart.
    ASSERT_TRUE(settled([&] { return status(held.id) == QueueItemStatus::Deleted; }));
    undo(QStringLiteral("Rejected"), held.id);
    ASSERT_TRUE(settled([&] { return status(held.id) == QueueItemStatus::Held; }));
    EXPECT_FALSE(show->store().getQueueItem(held.id)->lastError);
}

TEST_F(WindowUndoTest, DeleteCancelClearAndEscapeEachOfferAnUndoThatTakesThemBack) {
    // One item serves the whole test. The delete is tried apart from the table because its undo
    // leads back to Queued, while every case in the table starts from Live and must return to
    // Live.
    const QueueItem item = show->add("3", "Oops");
    window->select(item.id);
    QTest::mouseClick(detailButton("deleteButton"), Qt::LeftButton);
    undo(QStringLiteral("Deleted"), item.id);
    ASSERT_TRUE(settled([&] { return status(item.id) == QueueItemStatus::Queued; }));

    struct Case {
        const char* name;
        // Takes the live item off the wall in this case's way; said is the word the undo bar must
        // then show.
        std::function<void()> end;
        QString said;
    };
    const Case cases[] = {
        {"Cancel", [&] { QTest::mouseClick(detailButton("cancelButton"), Qt::LeftButton); },
         QStringLiteral("Canceled")},
        {"Clear now",
         [&] {
             button(&window->onAirPanel(), "clearNowButton")->click();
             // The stand-in's clear only records itself: the show's own clear cancels.
             ASSERT_TRUE(settled([&] { return show->calls().back() == "clear"; }));
             // Does by hand what the real show's clear would do to the item. It runs only after
             // the recorded clear, so the window has already asked when the item changes to
             // Canceled.
             show->state().mutateStatus(item.id, QueueItemStatus::Canceled, std::nullopt);
         },
         QStringLiteral("Cleared")},
        {"Escape", [&] { QTest::keyClick(window.get(), Qt::Key_Escape); },
         QStringLiteral("Canceled")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show->makeLive(item.id);
        window->select(item.id);
        // The detail view follows the show with a delay, so the Cancel button must be visible
        // before a case clicks it.
        ASSERT_TRUE(settled([&] { return detailButton("cancelButton")->isVisible(); }));
        c.end();
        undo(c.said, item.id);
        ASSERT_TRUE(settled([&] { return status(item.id) == QueueItemStatus::Live; }));
        // The stored status can turn Live before the detail view has finished its own work, and
        // the next case acts on that same view.
        ASSERT_TRUE(settled([&] {
            return !window->findChild<ItemDetailView*>(QStringLiteral("itemDetail"))->isBusy();
        }));
    }
}

TEST_F(WindowUndoTest, ShownTonightListsWhatWasOnTheWallAndShowsItAgainAsACopy) {
    auto* shown = window->findChild<ShownTonightView*>(QStringLiteral("shownTonight"));
    auto* toggle = shown->findChild<QToolButton*>(QStringLiteral("shownToggle"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Shown tonight (0)"));

    const QueueItem first = show->add("1", "First shown");
    const QueueItem second = show->add("2", "Second shown");
    // Both ways of ending, Expired and Canceled, must put an item in the list.
    show->state().mutateStatus(first.id, QueueItemStatus::Expired, std::nullopt);
    // Stored times keep whole milliseconds: the two endings must not share one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    show->state().mutateStatus(second.id, QueueItemStatus::Canceled, std::nullopt);
    ASSERT_TRUE(settled([&] { return shown->items().size() == 2; }));
    // The latest ending comes first: the second item ended at least 2 ms after the first, so it
    // leads.
    EXPECT_EQ(shown->items()[0].id, second.id);
    EXPECT_EQ(toggle->text(), QStringLiteral("Shown tonight (2)"));
    EXPECT_NE(testing::child<QLabel>(window.get(), "emptyQueueText")
                  ->text()
                  .indexOf(QStringLiteral("Shown tonight")),
              -1);

    // The list starts folded: the button already exists as a child but stays hidden until the
    // toggle is clicked.
    EXPECT_FALSE(shown->findChild<QPushButton*>(QStringLiteral("showAgainButton"))->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Two rows are listed and findChild returns a single match, so the check for "Second shown"
    // below relies on the newest row's button being the one found.
    auto* again = shown->findChild<QPushButton*>(QStringLiteral("showAgainButton"));
    ASSERT_TRUE(again->isVisible());
    again->click();
    // Both originals have ended and left the snapshot, so a size of 1 means that just the new copy
    // is queued.
    ASSERT_TRUE(settled([&] { return show->snapshot().items.size() == 1; }));
    const QueueItem copy = show->snapshot().items.front();
    // Showing again must make a new item with its own id, not revive the ended one.
    EXPECT_NE(copy.id, second.id);
    EXPECT_EQ(copy.message, "Second shown");
    EXPECT_EQ(copy.status, QueueItemStatus::Queued);
}

} // namespace
} // namespace ambertide
