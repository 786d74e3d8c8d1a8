/*
 * Checks the press animation of brand buttons, the palette's exact values and the loading and
 * sizing of the wordmark picture. The button test walks a table of cases, each setting the
 * process-wide reduce-motion override before it builds its button, and the fixture clears that
 * override afterwards. The wordmark tests write their pictures into a scratch directory and pass
 * the loaded image to the view, so they need no installed artwork.
 */
#include "test_support.hpp"
#include "ui/brand.hpp"

#include <QTest>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

class BrandButtonTest : public ::testing::Test {
protected:
    // The override is static and outlives the button, so it is cleared here, which also happens
    // when an assertion fails.
    void TearDown() override { Brand::setReduceMotion(std::nullopt); }
};

TEST_F(BrandButtonTest, PressScalesOnlyEnabledButtonsWithMotionOn) {
    struct Case {
        const char* name;
        bool enabled;
        bool reduceMotion;
        double pressedScale;
    };
    const Case cases[] = {
        {"enabled", true, false, 0.96},
        {"disabled", false, false, 1.0},
        {"reduce motion", true, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Brand::setReduceMotion(c.reduceMotion);
        BrandButton button(QStringLiteral("Send"), ButtonStyle::PrimaryGradient);
        button.setEnabled(c.enabled);
        button.show();
        QTest::mousePress(&button, Qt::LeftButton);
        if (c.pressedScale != 1.0) {
            // The scale moves over time, so both the press and the release wait for the end value
            // to be reached exactly.
            EXPECT_TRUE(QTest::qWaitFor([&] { return button.pressScale() == c.pressedScale; }));
            QTest::mouseRelease(&button, Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([&] { return button.pressScale() == 1.0; }));
        } else {
            // One turn of the event loop lets a wrongly started animation begin before the scale
            // is read.
            QTest::qWait(0);
            EXPECT_EQ(button.pressScale(), 1.0);
            QTest::mouseRelease(&button, Qt::LeftButton);
        }
    }
}

TEST(BrandTest, ColoursAreTheBrandValues) {
    EXPECT_EQ(Brand::magenta(), QColor(0x38, 0xB6, 0xFF));
    EXPECT_EQ(Brand::violet(), QColor(0x00, 0x6E, 0x96));
    EXPECT_EQ(Brand::lavender(), QColor(0x7C, 0xC5, 0xEA));
    EXPECT_EQ(Brand::cardTint(), QColor(0x16, 0x32, 0x44));
    EXPECT_EQ(Brand::coral(), QColor(0xE0, 0x4C, 0x63));
    EXPECT_NEAR(Brand::supporting().alphaF(), 0.65, 0.001);
    const auto stops = Brand::cancelGradient().stops();
    // Stops the test here on a wrong count, since the lines below index up to the third stop.
    ASSERT_EQ(stops.size(), 3);
    EXPECT_EQ(stops[0].second, Brand::coral());
    EXPECT_EQ(stops[2].second, Brand::violet());
}

TEST(BrandWordmarkTest, MissingPictureLeavesAnEmptySpace) {
    testing::TempDir dir;
    // The first path does not exist; the second does, but holds the text "card", which no image
    // reader decodes.
    const QImage none = BrandWordmark::load({QString::fromStdString(dir.file("missing.png")),
                                             QString::fromStdString(dir.write("broken.png"))});
    EXPECT_TRUE(none.isNull());
    BrandWordmarkView view(20, 320, nullptr, none);
    EXPECT_FALSE(view.hasPicture());
    EXPECT_EQ(view.sizeHint(), QSize(0, 0));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Ambertide"));
}

TEST(BrandWordmarkTest, PictureIsFittedKeepingItsProportions) {
    testing::TempDir dir;
    QImage picture(400, 100, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    const QString path = QString::fromStdString(dir.file("zurovevadazor35.png"));
    ASSERT_TRUE(picture.save(path));
    // The missing file comes first, so the load succeeds only by going on to the next path.
    const QImage loaded =
        BrandWordmark::load({QString::fromStdString(dir.file("missing.png")), path});
    ASSERT_FALSE(loaded.isNull());
    BrandWordmarkView view(20, 320, nullptr, loaded);
    EXPECT_TRUE(view.hasPicture());
    // 400 by 100 brought to a height of 20 is scaled by 0.2, giving a width of 80, well within
    // 320.
    EXPECT_EQ(view.sizeHint(), QSize(80, 20));
}

} // namespace
} // namespace ambertide
