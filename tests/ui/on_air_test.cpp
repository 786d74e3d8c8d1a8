/*
 * Checks the texts about what is on air, first as plain functions with fixed inputs, then in the
 * on-air panel of an OperatorWindow. The panel tests change the state of a FakeShow directly and
 * wait until the labels follow, since changes reach the window through the event loop. Button
 * clicks go the other way and are checked in the recorded calls. Time zones are fixed to UTC or a
 * given offset, so results do not depend on the machine.
 */
#include "core/ids.hpp"
#include "fake_show.hpp"
#include "ui/on_air_panel.hpp"
#include "ui/on_air_texts.hpp"
#include "ui/operator_window.hpp"
#include "ui_test_support.hpp"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace ambertide {
namespace {

using testing::FakeShow;

TEST(OnAirTexts, CountdownsRoundUpUntilTheClearAndCountTheOverdueTimeAfter) {
    // Before the clear, part seconds round up: 13001 ms reads 0:14, and 1 ms still reads 0:01.
    // From zero on they round down, so 5400 ms late reads 0:05. Hours appear only when needed:
    // 3723 seconds are 1:02:03.
    const std::pair<std::int64_t, std::string> cases[] = {
        {14000, "clears in 0:14"},
        {13001, "clears in 0:14"},
        {1, "clears in 0:01"},
        {600000, "clears in 10:00"},
        {3723000, "clears in 1:02:03"},
        {0, "clear overdue by 0:00"},
        {-5400, "clear overdue by 0:05"},
        {-61000, "clear overdue by 1:01"},
    };
    for (const auto& [msLeft, text] : cases) {
        EXPECT_EQ(clearCountdownText(msLeft), text) << msLeft;
    }
}

TEST(OnAirTexts, TheWallIsUnknownOnlyWhileResolumeCannotBeReached) {
    struct Case {
        ResolumeState state;
        std::optional<std::string> lastOkAt;
        std::optional<std::string> text;
    };
    // Connecting without any contact so far is not an outage and gives no text. Part seconds are
    // cut, so 23:59:59.999 stays 23:59:59, and a time that cannot be read counts as no contact.
    const Case cases[] = {
        {ResolumeState::Connected, "2027-01-01T14:36:05.120Z", std::nullopt},
        {ResolumeState::Connecting, std::nullopt, std::nullopt},
        {ResolumeState::Unreachable, "2027-01-01T14:36:05.120Z",
         "Wall: unknown, no contact since 14:36:05"},
        {ResolumeState::Invalid, "2027-01-01T23:59:59.999Z",
         "Wall: unknown, no contact since 23:59:59"},
        {ResolumeState::Unreachable, std::nullopt, "Wall: unknown, no contact yet"},
        {ResolumeState::Unreachable, "garbled", "Wall: unknown, no contact yet"},
    };
    for (const Case& c : cases) {
        ServerStatus status;
        status.resolume = c.state;
        status.lastOkAt = c.lastOkAt;
        EXPECT_EQ(wallOutageText(status, QTimeZone::utc()), c.text) << c.lastOkAt.value_or("-");
    }
    // The zone is given in seconds east of UTC, so 3600 moves 14:36 to 15:36.
    EXPECT_EQ(timeOfDay("2027-01-01T14:36:05.000Z", QTimeZone(3600)), "15:36:05");
    // False leaves the seconds out, again by cutting: 21:31:59 gives 21:31, not 21:32.
    EXPECT_EQ(timeOfDay("2027-01-01T21:31:59.000Z", QTimeZone::utc(), false), "21:31");
}

TEST(OnAirTexts, UpNextIsTheOldestQueuedMessage) {
    auto item = [](std::string id, QueueItemStatus status, std::string createdAt) {
        QueueItem made;
        made.id = std::move(id);
        made.status = status;
        made.createdAt = std::move(createdAt);
        return made;
    };
    ShowSnapshot snapshot;
    // The order in the list must not matter, so the oldest queued item stands last. The failed and
    // the live item are older still and must be passed over.
    snapshot.items = {
        item("newest", QueueItemStatus::Queued, "2027-01-01T20:05:00.000Z"),
        item("failed", QueueItemStatus::Failed, "2027-01-01T20:00:00.000Z"),
        item("live", QueueItemStatus::Live, "2027-01-01T20:01:00.000Z"),
        item("oldest", QueueItemStatus::Queued, "2027-01-01T20:02:00.000Z"),
    };
    EXPECT_EQ(upNext(snapshot)->id, "oldest");
    // Takes away "oldest", and the next line "newest". Only the failed and the live item remain,
    // so nothing is up next.
    snapshot.items.pop_back();
    snapshot.items.erase(snapshot.items.begin());
    EXPECT_EQ(upNext(snapshot), std::nullopt);
}

// Puts a whole operator window over a new FakeShow for each test and reads the panel's labels by
// object name.
class OnAirPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<OperatorWindow>(show);
        window->onAirPanel().setTimeZone(QTimeZone::utc());
        // The window has to be shown: a widget counts as visible only if its parents are, and
        // shown() relies on that.
        window->show();
    }
    void TearDown() override { window.reset(); }

    QString text(const char* name) { return testing::child<QLabel>(panel(), name)->text(); }
    bool shown(const char* name) { return testing::child(panel(), name)->isVisible(); }
    OnAirPanel* panel() { return &window->onAirPanel(); }
    bool settled(const std::function<bool()>& condition) { return QTest::qWaitFor(condition); }
    // Live, with its clear this far away.
    QueueItem liveFor(const QueueItem& item, std::chrono::seconds left) {
        // makeLive() sets a fixed time, so the expiry is then replaced by one counted from the
        // current clock.
        show->makeLive(item.id);
        return *show->state().extendLiveItem(
            item.id, formatTimestamp(std::chrono::system_clock::now() + left));
    }

    std::shared_ptr<FakeShow> show = std::make_shared<FakeShow>();
    std::unique_ptr<OperatorWindow> window;
};

TEST_F(OnAirPanelTest, ShowsTheLiveMessageWithItsCountdownAndWhatComesNext) {
    EXPECT_EQ(text("onAirHeading"), QStringLiteral("Nothing on air"));
    for (const char* name : {"extendButton", "clearNowButton", "onAirCountdown", "onAirUpNext",
                             "onAirWall", "onAirStatusLine"}) {
        EXPECT_FALSE(shown(name)) << name;
    }

    const QueueItem onAir = show->add("7", "Happy birthday Johanna!");
    // Stored times keep whole milliseconds: the two must not share one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    show->add("12", "Table 12 says hi");
    ASSERT_TRUE(settled([&] { return shown("onAirUpNext"); }));
    // Both messages are queued and the one for 7 was created first, so it is next.
    EXPECT_EQ(text("onAirUpNext"), QStringLiteral("Up next: 7 \u00b7 Happy birthday Johanna!"));

    // 635 seconds start the countdown at 10:35. The check below compares only "10:3", which leaves
    // about five seconds for a slow run.
    liveFor(onAir, std::chrono::seconds(10 * 60 + 35));
    ASSERT_TRUE(settled([&] { return panel()->live().has_value(); }));
    EXPECT_EQ(text("onAirHeading"), QStringLiteral("ON AIR"));
    EXPECT_EQ(text("onAirTable"), QStringLiteral("7"));
    EXPECT_EQ(text("onAirText"), QStringLiteral("Happy birthday Johanna!"));
    EXPECT_TRUE(text("onAirCountdown").startsWith(QStringLiteral("clears in 10:3")))
        << text("onAirCountdown").toStdString();
    // The live message is no longer queued, so the later one moves up.
    EXPECT_EQ(text("onAirUpNext"), QStringLiteral("Up next: 12 \u00b7 Table 12 says hi"));

    // Past its clear (Resolume did not answer) the countdown says so.
    show->state().extendLiveItem(onAir.id, "2001-01-01T00:00:00.000Z");
    ASSERT_TRUE(settled(
        [&] { return text("onAirCountdown").startsWith(QStringLiteral("clear overdue by")); }));

    // Set on the panel directly, so it shows at once and needs no wait.
    panel()->setStatusLine(QStringLiteral("Autoplay: off"));
    EXPECT_TRUE(shown("onAirStatusLine"));
    EXPECT_EQ(text("onAirStatusLine"), QStringLiteral("Autoplay: off"));
    panel()->setStatusLine({});
    EXPECT_FALSE(shown("onAirStatusLine"));
}

TEST_F(OnAirPanelTest, PlusThirtyAndClearNowActOnTheLiveMessage) {
    // 335 seconds plus the button's 30 make 365, or 6:05. The prefix "6:0" awaited below cannot
    // match the 5:35 at the start and holds for about five seconds.
    const QueueItem onAir = liveFor(show->add("4", "More time"), std::chrono::seconds(5 * 60 + 35));
    ASSERT_TRUE(settled([&] { return panel()->live().has_value(); }));
    auto* extend = testing::child<QPushButton>(panel(), "extendButton");
    auto* clear = testing::child<QPushButton>(panel(), "clearNowButton");
    EXPECT_EQ(extend->text(), QStringLiteral("+30 s"));
    EXPECT_FALSE(extend->accessibleName().isEmpty());
    EXPECT_EQ(clear->text(), QStringLiteral("Clear now"));

    extend->click();
    ASSERT_TRUE(settled([&] {
        return text("onAirCountdown").startsWith(QStringLiteral("clears in 6:0"));
    })) << text("onAirCountdown").toStdString();
    clear->click();
    // clearLive() of the fake only records, so the recorded call is the sign to wait for; the
    // message itself stays live.
    ASSERT_TRUE(settled([&] { return show->calls().back() == "clear"; }));
    const auto calls = show->calls();
    // Looks through all calls, because only the clear is known to be last. The 30 is the number of
    // seconds the button asks for.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "extend " + onAir.id + " 30"), calls.end());
}

TEST_F(OnAirPanelTest, DuringAnOutageTheWallIsUnknown) {
    ServerStatus status;
    status.resolume = ResolumeState::Unreachable;
    status.lastOkAt = "2027-01-01T14:36:05.000Z";
    // Puts the status straight into the state, as if Resolume had stopped answering; no connection
    // is involved.
    show->state().setStatus(status);
    ASSERT_TRUE(settled([&] { return shown("onAirWall"); }));
    EXPECT_EQ(text("onAirWall"), QStringLiteral("Wall: unknown, no contact since 14:36:05"));
    // The time of last contact stays the same, so it is the state alone that hides the line.
    status.resolume = ResolumeState::Connected;
    show->state().setStatus(status);
    ASSERT_TRUE(settled([&] { return !shown("onAirWall"); }));
}

} // namespace
} // namespace ambertide
