/*
 * Checks the words the status bar uses for what each surface shows. The first test feeds hand-made
 * snapshots to surfaceLine(), which looks up a card's message among the listed items and shortens
 * its text; the second sends a status through a real window and reads the labels and tooltips.
 */
#include "fake_show.hpp"
#include "ui/status_texts.hpp"
#include "window_fixture.hpp"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

// Only id, table and message matter to the line; the id is what ties a card to its item.
QueueItem listed(const std::string& id, const std::string& table, const std::string& message) {
    QueueItem item;
    item.id = id;
    item.tableNumber = table;
    item.message = message;
    item.status = QueueItemStatus::Live;
    return item;
}

// The status bar keeps "Wall: card" and names which card: the message's table and the start of
// its text.
TEST(StatusLineTest, ACardIsNamedByItsMessage) {
    ShowSnapshot snapshot;
    snapshot.items = {listed("a", "12", "Happy birthday!"),
                      listed("b", "7", "Happy birthday Johanna, from all of table seven"),
                      listed("c", "3", "Line one\nline two"),
                      listed("d", "LAN", "Cafe\u0301 cre\u0300me for everyone at the back bar")};
    struct Case {
        SurfaceLiveView view;
        std::string wall;
    };
    // Long texts are cut at a word boundary. "Happy birthday Johanna," is 23 characters and the
    // next word would make 28; "Café crème for everyone" is also 23 and would grow to 26. A line
    // break in the message becomes a space, since the status bar has a single line.
    const Case cases[] = {
        {SurfaceLiveView::none(), "Wall: nothing"},
        {SurfaceLiveView::clear(), "Wall: clear"},
        {SurfaceLiveView::other("Intro loop", 4), "Wall: other clip"},
        {SurfaceLiveView::card("a", "x.png"),
         "Wall: card \u00b7 Table 12: \u201cHappy birthday!\u201d"},
        {SurfaceLiveView::card("b", "x.png"),
         "Wall: card \u00b7 Table 7: \u201cHappy birthday Johanna,\u2026\u201d"},
        {SurfaceLiveView::card("c", "x.png"),
         "Wall: card \u00b7 Table 3: \u201cLine one line two\u201d"},
        // Accented letters written as a letter and a mark count as one character each.
        {SurfaceLiveView::card("d", "x.png"),
         "Wall: card \u00b7 Table LAN: \u201cCafe\u0301 cre\u0300me for everyone\u2026\u201d"},
        // A card of a message no longer listed, or of no message: the card alone.
        {SurfaceLiveView::card("gone", "x.png"), "Wall: card"},
        {SurfaceLiveView::card(std::nullopt, "x.png"), "Wall: card"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wall);
        snapshot.status.surfaces[SurfaceId::Wall] = c.view;
        EXPECT_EQ(surfaceLine(snapshot, SurfaceId::Wall), c.wall);
    }
    // A surface with no entry at all reads the same as one that shows nothing.
    snapshot.status.surfaces.erase(SurfaceId::Screen);
    EXPECT_EQ(surfaceLine(snapshot, SurfaceId::Screen), "4K: nothing");
    // The wall names the message; the 4K screen says when it shows the same one.
    snapshot.status.surfaces[SurfaceId::Screen] = SurfaceLiveView::card("a", "y.png");
    // The wall still holds the last case, a card without a message, so the screen has to name the
    // message itself.
    EXPECT_EQ(surfaceLine(snapshot, SurfaceId::Screen),
              "4K: card \u00b7 Table 12: \u201cHappy birthday!\u201d");
    snapshot.status.surfaces[SurfaceId::Wall] = SurfaceLiveView::card("a", "x.png");
    // Both surfaces now refer to item "a"; the differing image names do not matter.
    EXPECT_EQ(surfaceLine(snapshot, SurfaceId::Screen), "4K: card \u00b7 same as the wall");
}

class StatusBarWindowTest : public testing::WindowFixture {};

TEST_F(StatusBarWindowTest, TheStatusBarNamesTheLiveCardWithItsWholeTextInTheTooltip) {
    const QueueItem item = show->add("12", "Happy birthday Johanna, from all of table seven");
    show->makeLive(item.id);
    ServerStatus status = ServerStatus::initial();
    status.resolume = ResolumeState::Connected;
    status.surfaces[SurfaceId::Wall] = SurfaceLiveView::card(item.id, "wall.png");
    status.surfaces[SurfaceId::Screen] = SurfaceLiveView::clear();
    // The status has to carry the id the store gave the message, or the label would say no more
    // than "Wall: card".
    show->state().setStatus(status);
    auto* wall = find<QLabel>("wallSurface");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return wall->text() ==
               QStringLiteral(
                   "Wall: card \u00b7 Table 12: \u201cHappy birthday Johanna,\u2026\u201d");
    })) << wall->text().toStdString();
    // The label is shortened, so the tooltip is where the full message can be read.
    EXPECT_EQ(wall->toolTip(), QString::fromStdString(item.message));
    EXPECT_EQ(find<QLabel>("screenSurface")->text(), QStringLiteral("4K: clear"));
    // A surface without a card has no message to show, and its tooltip stays empty.
    EXPECT_EQ(find<QLabel>("screenSurface")->toolTip(), QString());
}

} // namespace
} // namespace ambertide
