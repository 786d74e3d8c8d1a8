/*
 * Checks how arriving messages and lost contact become an unseen count and desktop notices, first
 * on ShowAttention alone and then through the window. The unit tests change one snapshot step by
 * step and pass it to observe() with whether the operator is looking; each call is judged against
 * what earlier calls saw, so the order of steps matters. Notices land in a vector that the test
 * shares with the notifier. The window test puts the same notifier into a real window and compares
 * badge, row marks and accessible text.
 */
#include "fake_show.hpp"
#include "ui/queue_row_view.hpp"
#include "ui/show_attention.hpp"
#include "ui_test_support.hpp"
#include "window_fixture.hpp"

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

// Keeps what the window would have told the desktop.
struct RecordingNotifier : DesktopNotifier {
    explicit RecordingNotifier(std::shared_ptr<std::vector<DesktopNotice>> into)
        : told(std::move(into)) {}
    void notify(const DesktopNotice& notice) override { told->push_back(notice); }
    // Shared because the notifier itself is handed over as a unique_ptr; the test reads the
    // notices through its own copy of the pointer.
    std::shared_ptr<std::vector<DesktopNotice>> told;
};

// Builds an item in memory only, without a store, so the test picks the id. The defaults describe
// the ordinary case, a queued message from a phone.
QueueItem item(const std::string& id, const std::string& table, const std::string& message,
               MessageSource source = MessageSource::Phone,
               QueueItemStatus status = QueueItemStatus::Queued) {
    QueueItem made;
    made.id = id;
    made.tableNumber = table;
    made.message = message;
    made.source = source;
    made.status = status;
    return made;
}

class ShowAttentionTest : public ::testing::Test {
protected:
    // Has to be declared before attention, whose initializer copies this pointer; members are
    // initialized in declaration order.
    std::shared_ptr<std::vector<DesktopNotice>> told =
        std::make_shared<std::vector<DesktopNotice>>();
    ShowAttention attention{std::make_unique<RecordingNotifier>(told)};
    ShowSnapshot snapshot;
};

// Phone messages that came in after the first look are new; the desktop is told of them only
// while the window is not the active one, the later notice counting all that are still unseen.
TEST_F(ShowAttentionTest, NewPhoneMessagesAreCountedAndToldWhileTheWindowIsBehind) {
    // The first observe() sets the baseline: what is already listed then counts as seen and causes
    // no notice.
    snapshot.items = {item("old", "1", "Already there")};
    attention.observe(snapshot, false);
    EXPECT_EQ(attention.unseenCount(), 0u);

    struct Step {
        QueueItem arriving;
        bool looking;
        std::size_t unseen;
        std::optional<DesktopNotice> notice;
    };
    // Unseen goes 1, 1, 2, 3: the desk message adds nothing, a held phone message counts like a
    // queued one. With one unseen message the notice names its table; at "b" both "a" and "b" are
    // unseen, so it gives the count and puts the latest in the body. "c" is counted although the
    // operator is looking, but brings no notice.
    const Step steps[] = {
        {item("a", "12", "Happy birthday!"), false, 1,
         DesktopNotice{DesktopNotice::Kind::Messages, QStringLiteral("New message from table 12"),
                       QStringLiteral("Happy birthday!"), false}},
        {item("desk", "4", "Typed at the desk", MessageSource::Desk), false, 1, std::nullopt},
        {item("b", "5", "Cheers", MessageSource::Phone, QueueItemStatus::Held), false, 2,
         DesktopNotice{DesktopNotice::Kind::Messages, QStringLiteral("2 new phone messages"),
                       QStringLiteral("Latest, from table 5: Needs approval: Cheers"), false}},
        {item("c", "6", "Seen at once"), true, 3, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.arriving.id);
        const auto before = told->size();
        snapshot.items.push_back(step.arriving);
        attention.observe(snapshot, step.looking);
        EXPECT_EQ(attention.unseenCount(), step.unseen);
        // An assertion, since the comparison of the last notice needs one to have been added by
        // this step.
        ASSERT_EQ(told->size(), before + (step.notice ? 1 : 0));
        if (step.notice) {
            EXPECT_EQ(told->back(), *step.notice);
        }
    }
    EXPECT_TRUE(attention.isUnseen("a"));
    EXPECT_FALSE(attention.isUnseen("desk"));
    EXPECT_FALSE(attention.isUnseen("old"));

    attention.markSeen("a");
    // Of "a", "b" and "c", the last two are left.
    EXPECT_EQ(attention.unseenCount(), 2u);
    // A message that leaves the list is no longer waiting to be noticed.
    snapshot.items.pop_back();
    attention.observe(snapshot, false);
    // With "c" gone from the snapshot only "b" is still unseen, and a shrinking list causes no
    // further notice.
    EXPECT_EQ(attention.unseenCount(), 1u);
    EXPECT_EQ(told->size(), 2u);
    attention.markAllSeen();
    EXPECT_EQ(attention.unseenCount(), 0u);
}

// An outage is told once, however many polls find Resolume out of reach, and again after contact
// returned and was lost once more.
TEST_F(ShowAttentionTest, AnOutageIsToldOncePerOutage) {
    struct Poll {
        ResolumeState state;
        const char* message;
        bool looking;
        bool told;
    };
    // Only Connected ends an outage. A changed message or a turn to Invalid in between does not,
    // so the polls numbered 2 to 4 stay silent and the one numbered 6, after contact at 5, is
    // told. An outage that begins under the operator's eyes counts as told: the last poll finds it
    // still going on with nobody looking and stays silent.
    const Poll polls[] = {
        {ResolumeState::Connecting, nullptr, false, false},
        {ResolumeState::Unreachable, "Resolume at 10.0.0.5:8080 refused the connection", false,
         true},
        {ResolumeState::Unreachable, "Resolume at 10.0.0.5:8080 refused the connection", false,
         false},
        {ResolumeState::Unreachable, "Resolume at 10.0.0.5:8080 is slow to answer", false, false},
        {ResolumeState::Invalid, "Layer 3 is missing", false, false},
        {ResolumeState::Connected, nullptr, false, false},
        {ResolumeState::Unreachable, nullptr, false, true},
        {ResolumeState::Connected, nullptr, false, false},
        // Lost while the operator looks at the window, which shows it.
        {ResolumeState::Unreachable, nullptr, true, false},
        {ResolumeState::Unreachable, nullptr, false, false},
    };
    int poll = 0;
    for (const Poll& p : polls) {
        SCOPED_TRACE(poll++);
        const auto before = told->size();
        snapshot.status.resolume = p.state;
        snapshot.status.message = p.message ? std::optional<std::string>(p.message) : std::nullopt;
        attention.observe(snapshot, p.looking);
        ASSERT_EQ(told->size(), before + (p.told ? 1 : 0));
    }
    ASSERT_EQ(told->size(), 2u);
    // Unlike the message notices, an outage carries true in its last member.
    EXPECT_EQ(
        told->at(0),
        (DesktopNotice{DesktopNotice::Kind::Outage, QStringLiteral("Resolume: unreachable"),
                       QStringLiteral("Resolume at 10.0.0.5:8080 refused the connection"), true}));
    // The second outage came without a status message, so the body falls back to a fixed sentence.
    EXPECT_EQ(told->at(1).body,
              QStringLiteral("What the wall shows is unknown until contact returns."));
}

class NewMessagesWindowTest : public testing::WindowFixture {
protected:
    // Null both when the id is not listed yet and when the row's widget is not a message row, so
    // it can serve as a wait condition.
    QueueRowView* rowFor(const std::string& id) {
        auto* list = find<QListWidget>("queueList");
        const int row = testing::rowOf(*list, id);
        return row < 0 ? nullptr : dynamic_cast<QueueRowView*>(list->itemWidget(list->item(row)));
    }
    // Goes straight into the show's state with the source set to Phone, which is what makes the
    // message count as new.
    QueueItem fromPhone(const std::string& table, const std::string& message) {
        return show->state().createItem(table, message, std::nullopt, CardLayout::Auto,
                                        QueueItemStatus::Queued, {}, MessageSource::Phone);
    }
};

TEST_F(NewMessagesWindowTest, NewRowsStandOutWithACountUntilSeen) {
    auto told = std::make_shared<std::vector<DesktopNotice>>();
    window->setDesktopNotifier(std::make_unique<RecordingNotifier>(told));
    // Seen only when the test says so.
    window->setSeenAfter(std::chrono::hours(1));
    window->activateWindow();
    // Whether the desktop is told depends on the window being active, so the messages must not
    // arrive before it is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QueueItem first = fromPhone("12", "Happy birthday!");
    const QueueItem second = fromPhone("5", "Cheers");
    const QueueItem typed = show->add("4", "Typed at the desk");
    auto* badge = find<QLabel>("newMessagesBadge");
    // The desk message was added last, so once its row is there the two phone messages before it
    // are listed as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowFor(typed.id) != nullptr; }));
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("2 new"));
    EXPECT_TRUE(rowFor(first.id)->isFresh());
    EXPECT_TRUE(rowFor(second.id)->isFresh());
    EXPECT_FALSE(rowFor(typed.id)->isFresh());
    auto* list = find<QListWidget>("queueList");
    auto spoken = [&](const std::string& id) {
        return list->item(testing::rowOf(*list, id))->data(Qt::AccessibleTextRole).toString();
    };
    EXPECT_EQ(spoken(first.id), QStringLiteral("New. Table 12, queued: Happy birthday!"));
    EXPECT_EQ(spoken(typed.id), QStringLiteral("Table 4, queued: Typed at the desk"));
    // The operator is looking: the desktop is not told.
    EXPECT_TRUE(told->empty());

    // Selecting a new row is seeing it; the rest are seen a moment after the window is active.
    window->select(first.id);
    EXPECT_FALSE(rowFor(first.id)->isFresh());
    EXPECT_EQ(spoken(first.id), QStringLiteral("Table 12, queued: Happy birthday!"));
    EXPECT_EQ(badge->text(), QStringLiteral("1 new"));
    // Called directly in place of the delay, which was set to an hour above.
    window->markNewMessagesSeen();
    EXPECT_FALSE(rowFor(second.id)->isFresh());
    EXPECT_FALSE(badge->isVisible());
    // Rows built again stay as seen.
    show->add("6", "Another");
    // Four rows are the two phone messages and the two from the desk; nothing is held, so no
    // heading is counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QListWidget>("queueList")->count() == 4; }));
    EXPECT_FALSE(rowFor(second.id)->isFresh());

    // With another window in front, the desktop is told.
    QWidget other;
    other.show();
    other.activateWindow();
    // The new message must come after the focus has moved, or it would be treated as seen arriving
    // and cause no notice.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(window->isActiveWindow());
    fromPhone("9", "From the back");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told->empty(); }));
    // The earlier messages were all marked seen, so the notice is the one for a single message and
    // the badge starts again from 1.
    EXPECT_EQ(told->back().summary, QStringLiteral("New message from table 9"));
    EXPECT_EQ(badge->text(), QStringLiteral("1 new"));
}

} // namespace
} // namespace ambertide
