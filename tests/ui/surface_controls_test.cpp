// The desk's one-surface controls: the detail's Wall only and 4K only, the live item's surfaces,
// and the clear button's menu.

#include "fake_show.hpp"
#include "ui/item_detail_view.hpp"
#include "ui/operator_window.hpp"
#include "ui_test_support.hpp"
#include "window_fixture.hpp"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gmock/gmock.h>

namespace ambertide {
namespace {

using testing::FakeShow;

// Each test gets its own FakeShow and window from WindowFixture, so calls recorded by one test
// cannot satisfy another. The helpers read that record and the detail's buttons.
class SurfaceControlsTest : public testing::WindowFixture {
protected:
    QPushButton* button(const char* name) {
        return find<ItemDetailView>("itemDetail")->findChild<QPushButton*>(QLatin1String(name));
    }
    bool settled(const std::function<bool()>& condition) { return QTest::qWaitFor(condition); }
    // Compares whole strings, so "clear wall" does not count as "clear", nor "send ID to wall" as
    // "send ID".
    bool called(const std::string& call) {
        const auto calls = show->calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

TEST_F(SurfaceControlsTest, TheDetailSendsToOneSurfaceAndShowsWhichCarriesIt) {
    struct Case {
        const char* button;
        std::string call; // after "send ID"
        // Empty skips the name and Tab key checks below, which only the two one-surface buttons
        // get.
        QString accessibleName;
        QString carried;
    };
    const Case cases[] = {
        {"sendWallButton", " to wall", QStringLiteral("Send to the Wide Wall only"),
         QStringLiteral("On the Wide Wall only")},
        {"sendScreenButton", " to screen", QStringLiteral("Send to the 4K only"),
         QStringLiteral("On the 4K only")},
        {"sendButton", "", QString(), QStringLiteral("On the Wide Wall and 4K")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // A new message for each case, with the button's name as its text, so that the send found
        // in the record belongs to this round.
        QueueItem item = show->add("4", c.button);
        window->select(item.id);
        ASSERT_TRUE(button(c.button)->isVisible());
        // While the message waits no surface carries it, so the label stays hidden until the send.
        EXPECT_FALSE(find<QLabel>("detailSurfaces")->isVisible());
        if (!c.accessibleName.isEmpty()) {
            EXPECT_EQ(button(c.button)->accessibleName(), c.accessibleName);
            // A focus policy is a set of bits: StrongFocus also contains TabFocus, so the mask
            // accepts it where a plain comparison would fail.
            EXPECT_EQ(button(c.button)->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        }
        button(c.button)->click();
        ASSERT_TRUE(settled([&] { return called("send " + item.id + c.call); }));
        ASSERT_TRUE(settled([&] { return find<QLabel>("detailSurfaces")->isVisible(); }));
        EXPECT_EQ(find<QLabel>("detailSurfaces")->text(), c.carried);
        EXPECT_FALSE(button("sendWallButton")->isVisible());
        EXPECT_FALSE(button("sendScreenButton")->isVisible());
        // Takes the message off again and waits for the detail to finish its send, so that the
        // next case starts with nothing live and no busy buttons.
        show->state().mutateStatus(item.id, QueueItemStatus::Canceled, std::nullopt);
        ASSERT_TRUE(settled([&] { return !find<ItemDetailView>("itemDetail")->isBusy(); }));
    }
}

TEST_F(SurfaceControlsTest, TheClearButtonsMenuClearsOneSurface) {
    auto* clear = find<QAction>("clearAction");
    ASSERT_NE(clear->menu(), nullptr);
    // The popup mode belongs to the button the toolbar made for the action, not to the action, so
    // the test has to fetch that button.
    auto* toolButton =
        qobject_cast<QToolButton*>(window->findChild<QToolBar*>()->widgetForAction(clear));
    ASSERT_NE(toolButton, nullptr);
    // In this mode a click on the button's face still triggers the action, and only the arrow
    // opens the menu.
    EXPECT_EQ(toolButton->popupMode(), QToolButton::MenuButtonPopup);

    QueueItem item = show->add("2", "On air");
    show->makeLive(item.id);
    ASSERT_TRUE(settled([&] { return clear->isEnabled(); }));
    for (auto [name, call] : {std::pair{"clearWallAction", "clear wall"},
                              std::pair{"clearScreenAction", "clear screen"}}) {
        SCOPED_TRACE(name);
        auto* action = find<QAction>(name);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(clear->menu()->actions().contains(action));
        action->trigger();
        EXPECT_TRUE(settled([&] { return called(call); }));
    }
    // Neither menu entry may also clear both surfaces. This holds only because called() matches
    // the full text.
    EXPECT_FALSE(called("clear"));
}

} // namespace
} // namespace ambertide
