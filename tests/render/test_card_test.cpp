#include "render/card_files.hpp"
#include "render/card_geometry.hpp"
#include "render/test_card.hpp"
#include "test_support.hpp"

#include <QImage>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

// Both cards at their surface's size, transparent but for the edge, the safe-area frame and
// the written lines, so the message layer's own transparency shows through on the wall.
TEST(TestCard, BothCardsAtTheirSizesWithTheSafeAreaFramed) {
    testing::TempDir dir;
    TestCardInput input{"Ambertide test card", "20:15:00", 1920, 600};
    const CardPaths paths = writeTestCards(dir.file("cards"), input);
    EXPECT_EQ(paths.key, "test-card");
    struct Case {
        std::string path;
        QSize size;
        Box safe;
    };
    const Case cases[] = {
        {paths.wall, QSize(1920, 600), wallTextBox(1920, 600, false)},
        {paths.screen, QSize(SCREEN_CARD_WIDTH, SCREEN_CARD_HEIGHT), screenTextBoxWithoutPhoto()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QImage card(QString::fromStdString(c.path));
        ASSERT_FALSE(card.isNull());
        EXPECT_EQ(card.size(), c.size);
        EXPECT_TRUE(card.hasAlphaChannel());
        // Between the edge and the safe area: see-through. On the frame's left side: drawn.
        EXPECT_EQ(qAlpha(card.pixel(c.safe.x / 2, c.size.height() / 2)), 0);
        EXPECT_GT(qAlpha(card.pixel(c.safe.x, c.safe.y + c.safe.height / 2)), 0);
        EXPECT_GT(qAlpha(card.pixel(1, c.size.height() / 2)), 0);
    }
    // A second test replaces the first.
    input.time = "20:16:00";
    EXPECT_EQ(writeTestCards(dir.file("cards"), input), paths);
}

} // namespace
} // namespace ambertide
