// The desk's side of the show flow: held phone messages in their own group with their flagged
// words, approved or rejected from the detail, and the toolbar's autoplay line and Hold.

#include "core/errors.hpp"
#include "fake_show.hpp"
#include "ui/operator_window.hpp"
#include "ui/preflight.hpp"
#include "ui/status_texts.hpp"
#include "ui_test_support.hpp"
#include "window_fixture.hpp"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::FakeShow;

class ShowFlowWindowTest : public testing::WindowFixture {
protected:
    // Runs the event loop until the condition holds or the wait times out. A change to the show
    // reaches the widgets through that loop, so a check made right after the change could still
    // see the old list.
    bool settled(const std::function<bool()>& condition) { return QTest::qWaitFor(condition); }
    // A message waiting for approval, with its flagged words given by the test and not found by
    // matching the text.
    QueueItem held(const std::string& message, const std::vector<std::string>& flagged) {
        return show->state().createItem("LAN", message, std::nullopt, CardLayout::Auto,
                                        QueueItemStatus::Held, flagged);
    }
};

TEST_F(ShowFlowWindowTest, HeldMessagesAreListedFirstUnderNeedsApprovalWithTheirFlaggedWords) {
    // Added before the held message, so the held one standing above it shows grouping and not
    // order of arrival.
    const QueueItem desk = show->add("4", "From the desk");
    const QueueItem phone = held("Free beer!", {"beer"});
    auto* list = find<QListWidget>("queueList");
    // Three rows for two messages: the heading takes a row of its own, which shifts each message
    // index by one.
    ASSERT_TRUE(settled([&] { return list->count() == 3; }));
    auto* heading = qobject_cast<QLabel*>(list->itemWidget(list->item(0)));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), QStringLiteral("Needs approval"));
    // Without flags the heading can be neither selected nor clicked like a message.
    EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(testing::rowOf(*list, phone.id), 1);
    EXPECT_EQ(testing::rowOf(*list, desk.id), 2);
    auto* rowFlagged =
        list->itemWidget(list->item(1))->findChild<QLabel*>(QStringLiteral("rowFlagged"));
    ASSERT_TRUE(rowFlagged);
    EXPECT_EQ(rowFlagged->text(), QStringLiteral("Flagged: beer"));

    window->select(phone.id);
    EXPECT_EQ(find<QLabel>("detailFlagged")->text(), QStringLiteral("Flagged: beer"));
    EXPECT_TRUE(find<QLabel>("detailFlagged")->isVisible());
    QTest::mouseClick(find<QPushButton>("approveButton"), Qt::LeftButton);
    // Approving the only held message takes the heading away too, leaving the two queued messages.
    ASSERT_TRUE(settled([&] { return list->count() == 2; }));
    EXPECT_EQ(show->store().getQueueItem(phone.id)->status, QueueItemStatus::Queued);
    // Kept in a local so that begin and end belong to the same list.
    const auto calls = show->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "approve " + phone.id), calls.end());

    const QueueItem other = held("Not for the wall", {});
    // The heading is back for the new held message: one heading, one held, two queued.
    ASSERT_TRUE(settled([&] { return list->count() == 4; }));
    window->select(other.id);
    // No flagged words hides the label, although the message before had shown it.
    EXPECT_FALSE(find<QLabel>("detailFlagged")->isVisible());
    QTest::mouseClick(find<QPushButton>("rejectButton"), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return list->count() == 2; }));
    // Rejecting takes the message off the list but keeps its record, which can still be fetched by
    // id with the status Deleted.
    EXPECT_EQ(show->store().getQueueItem(other.id)->status, QueueItemStatus::Deleted);
}

TEST_F(ShowFlowWindowTest, TheToolbarShowsAutoplayAndHoldsIt) {
    auto* line = find<QLabel>("autoplayStatus");
    auto* hold = find<QToolButton>("holdAutoplayButton");
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(hold->isVisible());
    show->setAutoplay(true, std::nullopt);
    ASSERT_TRUE(settled([&] { return line->isVisible(); }));
    EXPECT_EQ(line->text(), QStringLiteral("Autoplay on"));
    QTest::mouseClick(hold, Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return line->text() == QStringLiteral("Autoplay held"); }));
    EXPECT_TRUE(show->autoplayStatus().held);
    // Holding is kept apart from the setting: autoplay stays on in the config while the status
    // says held, so Release has something to return to.
    EXPECT_TRUE(show->config().autoplay);
    EXPECT_EQ(hold->text(), QStringLiteral("Release"));
    // The ON AIR panel says it too.
    auto* panelLine = find<QLabel>("onAirStatusLine");
    EXPECT_EQ(panelLine->text(), QStringLiteral("Autoplay held"));
    EXPECT_TRUE(panelLine->isVisible());
    // With autoplay off the panel line has nothing to say and hides.
    show->setAutoplay(false, false);
    ASSERT_TRUE(settled([&] { return !panelLine->isVisible(); }));
}

// "Test the wall" runs off the main thread; its refusal shows as the window's alert.
TEST_F(ShowFlowWindowTest, TestTheWallCallsTheShowAndShowsARefusal) {
    auto* action = find<QAction>("testCardAction");
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    // The call is made on another thread, so its trace in the call list has to be waited for.
    ASSERT_TRUE(settled([&] {
        const auto calls = show->calls();
        return std::find(calls.begin(), calls.end(), "test the wall") != calls.end();
    }));
    // Set only after the first run has been recorded, so that one succeeds and the second is
    // refused. The error's text must arrive unchanged in the alert.
    show->onTestCard = [] { throw ShowError::conflict("Clear it first"); };
    action->trigger();
    ASSERT_TRUE(settled([&] { return find<QMessageBox>("alert") != nullptr; }));
    EXPECT_EQ(find<QMessageBox>("alert")->text(), QStringLiteral("Clear it first"));

    // A live message disables the action, so a test card cannot be started from here while
    // something is on air.
    show->makeLive(show->add("1", "On air").id);
    ASSERT_TRUE(settled([&] { return !action->isEnabled(); }));
}

// Exercises the checks as a plain function of status, config, listener address and phone count,
// with no window involved.
TEST(Preflight, ChecksFollowValidationTheListenerAndThePhones) {
    AppConfig config = AppConfig::defaults();
    ServerStatus connected = ServerStatus::initial();
    connected.resolume = ResolumeState::Connected;
    connected.message = "2 layers mapped";
    ServerStatus invalid = ServerStatus::initial();
    invalid.resolume = ResolumeState::Invalid;
    invalid.message = "Wide Wall: layer 10 is missing";
    const std::string pending = "Checked once the composition is validated";
    // Layer and clip numbers in the labels come from the default config, so a changed default
    // changes these texts. The two checks after validation pass on the connected state alone and
    // carry no detail.
    const std::vector<PreflightCheck> ready = {
        {"Composition validated", true, "2 layers mapped"},
        {"Wall layer 10 and 4K layer 11", true, ""},
        {"Clear clips loaded (wall clip 28, 4K clip 28)", true, ""},
        {"LAN listening", true, "http://10.0.0.5:41238/"},
        {"Phones signed in", true, "2 phones"},
    };
    EXPECT_EQ(preflightChecks(connected, config, "http://10.0.0.5:41238/", 2), ready);
    // An invalid composition fails the first check with its reason and leaves the next two
    // pending, since layers and clips are only known after validation. No address means no
    // listener, and zero phones is a failed check.
    const std::vector<PreflightCheck> notYet = {
        {"Composition validated", false, "Resolume: invalid \u2014 Wide Wall: layer 10 is missing"},
        {"Wall layer 10 and 4K layer 11", false, pending},
        {"Clear clips loaded (wall clip 28, 4K clip 28)", false, pending},
        {"LAN listening", false, "Phones cannot join: the LAN server is not listening"},
        {"Phones signed in", false, "None yet"},
    };
    EXPECT_EQ(preflightChecks(invalid, config, std::nullopt, 0), notYet);
    // One phone takes the singular; the address is passed through as text, so any string will do.
    EXPECT_EQ(preflightChecks(connected, config, "u", 1).back().detail, "1 phone");
    EXPECT_EQ(preflightLine(ready[0]), "\u2713 Composition validated \u2014 2 layers mapped");
    // An empty detail leaves out the dash as well.
    EXPECT_EQ(preflightLine(ready[1]), "\u2713 Wall layer 10 and 4K layer 11");
    EXPECT_EQ(preflightLine(notYet[4]), "\u2717 Phones signed in \u2014 None yet");
}

TEST(StatusTextsTest, AutoplayWords) {
    struct Case {
        AutoplayStatus status;
        std::optional<std::string> text;
    };
    // The first flag is on, the second held. Remaining time is rounded up to whole seconds, so
    // 1001 ms reads 0:02 like 2000 ms, and 0:00 appears only at zero among these cases; 75000 ms
    // is 1:15. Without a next message there is no countdown. A held state with a reason reads as
    // stopped and gives that reason.
    const Case cases[] = {
        {{false, false, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        {{true, false, std::nullopt, std::nullopt, std::nullopt}, "Autoplay on"},
        {{true, false, "a", 2000, std::nullopt}, "Autoplay: next in 0:02"},
        {{true, false, "a", 1001, std::nullopt}, "Autoplay: next in 0:02"},
        {{true, false, "a", 0, std::nullopt}, "Autoplay: next in 0:00"},
        {{true, false, "a", 75000, std::nullopt}, "Autoplay: next in 1:15"},
        {{true, true, std::nullopt, std::nullopt, std::nullopt}, "Autoplay held"},
        {{true, true, std::nullopt, std::nullopt, "Resolume is not reachable"},
         "Autoplay stopped: Resolume is not reachable"},
    };
    for (const Case& c : cases) {
        // The texts are optional: autoplay that is off must yield no text at all, which is not the
        // same as an empty one.
        EXPECT_EQ(autoplayText(c.status), c.text) << c.text.value_or("none");
    }
}

} // namespace
} // namespace ambertide
