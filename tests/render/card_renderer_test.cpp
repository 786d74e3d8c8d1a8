/*
 * Follows a card from its input through key, box geometry and clipping to finished pixels and
 * files. The first tests pin exact text, a hash and rectangles without touching the disk; later
 * ones read pixels at spots worked out from such rectangles, so a change of geometry has to be
 * carried into both. The CardSets tests work in a scratch directory, where the key decides the
 * file names and a complete set is reused. Inodes tell reuse from drawing again, and some tests
 * call one renderer from several threads.
 */
#include "core/errors.hpp"
#include "fixtures.hpp"
#include "render/card_geometry.hpp"
#include "render/card_renderer.hpp"
#include "render/image_io_utils.hpp"
#include "render_test_support.hpp"

#include <future>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using testing::near;

// Everything but the message keeps its default. The first key text below spells those defaults
// out: no photo, automatic layout, a wall of 3500 by 909 and white text with a stroke.
CardRenderInput plain(const std::string& message) {
    CardRenderInput input;
    input.message = message;
    return input;
}

TEST(CardKey, TextForFixedInputs) {
    EXPECT_EQ(cardKeyText(plain("hello")),
              R"({"v":3,"message":"HELLO","photo":null,"layout":"auto","wall":[3500,909],)"
              R"("screen":[3840,2160],"style":["#FFFFFF","stroke"]})");

    // Each field has something to normalize. The message loses its outer blanks but keeps the
    // inner line break and tab, the path drops its dot, double slash and parent steps, and the
    // colour becomes upper case.
    CardRenderInput photo = plain("  Say \"hi\"\n\tback\\ ");
    photo.photo = CardPhoto{"/data/./processed//sub/../photo-1.jpg", 4096, 2731};
    photo.layout = CardLayout::Side;
    photo.wallWidth = 1920;
    photo.wallHeight = 1080;
    photo.style = {"#ffcc00", TextOutline::Shadow};
    EXPECT_EQ(cardKeyText(photo),
              R"({"v":3,"message":"SAY \"HI\"\n\tBACK\\","photo":["/data/processed/photo-1.jpg",)"
              R"(4096,2731],"layout":"side","wall":[1920,1080],"screen":[3840,2160],)"
              R"("style":["#FFCC00","shadow"]})");

    // Without a photo the layout is always "auto".
    CardRenderInput side = plain("hello");
    side.layout = CardLayout::Stacked;
    EXPECT_EQ(cardKeyText(side), cardKeyText(plain("hello")));
}

TEST(CardKey, HashOfTheText) {
    // A fixed value, because the key is part of the file names: if the text or the hash changes,
    // cards already on disk are no longer found under their new key.
    EXPECT_EQ(cardKey(plain("hello")), "c0567a6d57143b96");
    // Case and outer blanks are gone before hashing, so both spellings share one set of files.
    EXPECT_EQ(cardKey(plain("  HeLLo \n")), cardKey(plain("hello")));
    CardRenderInput shadow = plain("hello");
    shadow.style.textOutline = TextOutline::Shadow;
    EXPECT_NE(cardKey(shadow), cardKey(plain("hello")));
    CardRenderInput other = plain("hello");
    other.photo = CardPhoto{"/p.jpg", 10, 10};
    EXPECT_NE(cardKey(other), cardKey(plain("hello")));
}

// The boxes are centred. On the wall 105 + 3290 + 105 is 3500, and with a photo 175 + 3150 + 175
// is 3500 again. Where the height leaves an odd remainder the extra pixel goes above: 73 + 764
// leaves 72 below.
TEST(CardGeometry, WallTextBoxes) {
    EXPECT_EQ(wallTextBox(3500, 909, false), (Box{105, 73, 3290, 764}));
    EXPECT_EQ(wallTextBox(3500, 909, true), (Box{175, 155, 3150, 600}));
    EXPECT_EQ(screenTextBoxWithoutPhoto(), (Box{192, 195, 3456, 1771}));
}

TEST(CardGeometry, ScreenPlacements) {
    struct Case {
        std::int64_t pw, ph;
        CardLayout layout;
        ScreenPlacement expected;
    };
    // The flag is true for the photo above the text and false for side by side; the photo's box
    // and the text's box follow. Automatic layout stacks from a ratio of 1.15 upwards, hence the
    // pair 1150 and 1149. Stacked photos are 1280 high, so 1600 by 1000 becomes 2048 wide and
    // starts at (3840 - 2048) / 2 = 896. Beside the text the width is 1810, and the same photo
    // becomes 1131 high.
    const Case cases[] = {
        {1600, 1000, CardLayout::Auto, {true, {896, 110, 2048, 1280}, {110, 1480, 3620, 570}}},
        {1000, 1000, CardLayout::Auto, {false, {110, 175, 1810, 1810}, {2010, 110, 1720, 1940}}},
        {1150, 1000, CardLayout::Auto, {true, {1184, 110, 1472, 1280}, {110, 1480, 3620, 570}}},
        {1149, 1000, CardLayout::Auto, {false, {110, 293, 1810, 1575}, {2010, 110, 1720, 1940}}},
        {1600, 1000, CardLayout::Side, {false, {110, 515, 1810, 1131}, {2010, 110, 1720, 1940}}},
        {1000, 2000, CardLayout::Stacked, {true, {1600, 110, 640, 1280}, {110, 1480, 3620, 570}}},
        {100,
         50,
         CardLayout::Auto,
         {true, {640, 110, 2560, 1280}, {110, 1480, 3620, 570}}}, // enlarged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screenPlacement(c.pw, c.ph, c.layout), c.expected) << c.pw << "x" << c.ph;
    }
}

TEST(ClipToCanvas, Cases) {
    QImage image(10, 6, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Each pixel gets its own colour, red by column and green by row, so a crop taken from
            // the wrong offset shows.
            image.setPixel(x, y, qRgba(x * 20, y * 40, 0, 255));
        }
    }
    const auto inside = CardRenderer::clipToCanvas({image, 5, 5}, 100, 100);
    ASSERT_TRUE(inside);
    // An equal cache key means the image was passed through and not copied, which is expected when
    // nothing has to be cut off.
    EXPECT_EQ(inside->image.cacheKey(), image.cacheKey());
    EXPECT_EQ(std::pair(inside->left, inside->top), std::pair(5, 5));
    // An image that fills the canvas exactly still counts as visible.
    EXPECT_TRUE(CardRenderer::clipToCanvas({image, 0, 0}, 10, 6));

    // Each position lies just outside one edge: a left of 100 starts at the first column past the
    // canvas, and a left of -10 ends one column before it. Nothing remains to draw, so the result
    // is empty.
    for (const auto& [left, top] : {std::pair{100, 5}, {-10, 5}, {5, -6}, {5, 100}}) {
        EXPECT_FALSE(CardRenderer::clipToCanvas({image, left, top}, 100, 100))
            << left << "," << top;
    }

    // Three columns hang over on the left and three rows fit at the bottom, 97 to 99, so 7 by 3
    // pixels remain. Their first pixel is column 3 of the source and their last is column 9, row
    // 2.
    const auto cropped = CardRenderer::clipToCanvas({image, -3, 97}, 100, 100);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->image.size(), QSize(7, 3));
    EXPECT_EQ(std::pair(cropped->left, cropped->top), std::pair(0, 97));
    EXPECT_EQ(cropped->image.pixel(0, 0), image.pixel(3, 0));
    EXPECT_EQ(cropped->image.pixel(6, 2), image.pixel(9, 2));
}

TEST(TextOnlyCards, HoldTheTextLayerAndNothingElse) {
    // The outlined layer reaches past the canvas, on a wall 60 pixels high even more so: the card
    // holds the part inside.
    for (const auto& [width, height] : {std::pair(3500, 909), std::pair(3500, 60)}) {
        CardRenderInput input = plain("Happy birthday Johanna");
        input.wallWidth = width;
        input.wallHeight = height;
        const QImage card = CardRenderer::renderWallCard(input);
        const auto layer =
            renderText(input.message, wallTextBox(width, height, false), input.style);
        ASSERT_TRUE(layer);
        const auto visible = CardRenderer::clipToCanvas(*layer, width, height);
        ASSERT_TRUE(visible);
        // Makes sure something really was cut off; if the layer fitted the canvas, the comparison
        // below would not exercise the clipping.
        EXPECT_NE(visible->image.size(), layer->image.size());
        const QRect inside(visible->left, visible->top, visible->image.width(),
                           visible->image.height());
        ASSERT_EQ(card.size(), QSize(width, height));
        // Differences are counted and checked once, since an expectation for each of about 3.2
        // million pixels would be slow and could flood the log. Outside the visible layer a pixel
        // has to be 0, fully transparent.
        int differing = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb expected = inside.contains(x, y)
                                          ? visible->image.pixel(x - inside.x(), y - inside.y())
                                          : 0;
                differing += card.pixel(x, y) != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << width << "x" << height;
    }
}

class CardSets : public testing::TempDirTest {
protected:
    // Gives 0 when the file cannot be examined. The tests use the inode as the identity of a file,
    // because a redrawn card can hold the same pixels as before.
    static ino_t inode(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // An unreadable file gives a null image of size 0 by 0, so the size checks also catch files
    // that are missing or broken.
    static QImage load(const std::string& path) { return QImage(QString::fromStdString(path)); }

    // The name does not affect the contents; the same encoder is used for a name ending in .png.
    std::string photo(const QImage& image, const std::string& name) {
        const auto path = (workDir / name).string();
        testing::writeAll(path, fixtures::jpegWithOrientation(image, 0));
        return path;
    }

    CardRenderer renderer;
};

TEST_F(CardSets, WritesFourFilesOnceAndRedoesIncompleteSets) {
    const auto cards = workDir / "cards";
    const auto set = renderer.renderCards(cards, plain("Happy birthday"));
    EXPECT_EQ(set.key, cardKey(plain("Happy birthday")));
    EXPECT_EQ(set.files, cardFiles(cards, set.key));
    EXPECT_EQ(load(set.files.files.at(SurfaceId::Wall)).size(), QSize(3500, 909));
    EXPECT_EQ(load(set.files.files.at(SurfaceId::Screen)).size(), QSize(3840, 2160));
    // Thumbnails are 960 wide and keep the proportions: 909 * 960 / 3500 is 249.3, rounded to 249,
    // and 2160 * 960 / 3840 is 540.
    EXPECT_EQ(load(set.files.wallThumb).size(), QSize(960, 249));
    EXPECT_EQ(load(set.files.screenThumb).size(), QSize(960, 540));
    EXPECT_EQ(load(set.files.files.at(SurfaceId::Wall)).format(), QImage::Format_ARGB32);

    const auto wallInode = inode(set.files.files.at(SurfaceId::Wall));
    // Another spelling of the same message has the same key, so this call must return the existing
    // set.
    EXPECT_EQ(renderer.renderCards(cards, plain("  HAPPY BIRTHDAY ")), set);
    EXPECT_EQ(inode(set.files.files.at(SurfaceId::Wall)), wallInode); // not rendered again

    // One missing file makes the set incomplete, even though the large cards are still there.
    fs::remove(set.files.screenThumb);
    EXPECT_EQ(renderer.renderCards(cards, plain("Happy birthday")), set);
    // The comparison is meaningful when the new file is made while the old one still exists, as
    // with a temporary renamed over it; only then are the two inodes sure to differ.
    EXPECT_NE(inode(set.files.files.at(SurfaceId::Wall)), wallInode); // the whole set again
    EXPECT_TRUE(cardFilesExist(set.files));
    // No temporary files may remain beside the cards.
    for (const auto& entry : fs::directory_iterator(cards)) {
        EXPECT_TRUE(isCardFileName(entry.path().filename().string())) << entry.path();
    }
}

// A set drawn by an older fitter (its files record no version) is drawn again under the same
// names when its message is next rendered; the result tells how tall the wall's letters stand
// either way.
TEST_F(CardSets, SetFromAnOlderFitterIsDrawnAgain) {
    const auto cards = workDir / "cards";
    const CardRenderInput input = plain("Congratulations Anna and Ben");
    const auto set = renderer.renderCards(cards, input);
    // The height is worked out from the input alone here, so a set that is returned without
    // drawing has to report the same number.
    EXPECT_EQ(set.wallLetterHeight, CardRenderer::wallLetterHeight(input));
    EXPECT_GT(set.wallLetterHeight, 0);
    const std::vector<std::string> paths{set.files.files.at(SurfaceId::Wall),
                                         set.files.files.at(SurfaceId::Screen), set.files.wallThumb,
                                         set.files.screenThumb};
    for (const auto& path : paths) {
        EXPECT_EQ(cardFitterVersion(path), CARD_FITTER_VERSION) << path;
    }
    // An older set: the same pictures, no version recorded.
    for (const auto& path : paths) {
        // pngData records no version, so these files count as missing although they sit under the
        // right names and hold the same pictures.
        writeAtomic(path, pngData(load(path).convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    }
    const auto olderInode = inode(paths.front());
    EXPECT_EQ(renderer.renderCards(cards, input), set);
    EXPECT_NE(inode(paths.front()), olderInode);
    for (const auto& path : paths) {
        EXPECT_EQ(cardFitterVersion(path), CARD_FITTER_VERSION) << path;
    }
    // After the redraw the set carries the current version, so one more call has to leave the
    // files alone.
    const auto currentInode = inode(paths.front());
    EXPECT_EQ(renderer.renderCards(cards, input), set);
    EXPECT_EQ(inode(paths.front()), currentInode);
}

TEST_F(CardSets, OtherWallSizeAndConcurrentCallers) {
    CardRenderInput input = plain("Tall wall");
    input.wallWidth = 1920;
    input.wallHeight = 1080;
    std::vector<std::future<RenderedCards>> callers;
    for (int i = 0; i < 3; ++i) {
        // The async policy forces a thread for each call; with the default policy the work could
        // wait for get() and run one after another. The lambda borrows input, which is declared
        // before the futures and so outlives them, and their destructors wait for the tasks.
        callers.push_back(
            std::async(std::launch::async, [&] { return renderer.renderCards(workDir, input); }));
    }
    const auto first = callers[0].get();
    for (std::size_t i = 1; i < callers.size(); ++i) {
        EXPECT_EQ(callers[i].get(), first);
    }
    EXPECT_EQ(load(first.files.files.at(SurfaceId::Wall)).size(), QSize(1920, 1080));
    EXPECT_EQ(load(first.files.wallThumb).size(), QSize(960, 540));
}

// More callers than sets drawn at once, two of them asking for the same set: every caller gets
// its own set, whole, and the shared one is the same for both.
TEST_F(CardSets, DifferentSetsAskedAtOnceAreAllDrawn) {
    const std::vector<std::string> messages = {"One", "Two", "Three", "Two", "Five"};
    std::vector<std::future<RenderedCards>> callers;
    for (const auto& message : messages) {
        // Each task owns its input, built on the calling thread before the task starts.
        callers.push_back(std::async(std::launch::async, [this, input = plain(message)] {
            return renderer.renderCards(workDir, input);
        }));
    }
    std::vector<RenderedCards> sets;
    for (auto& caller : callers) {
        // Collected in the order of asking, not of finishing, so sets[i] belongs to messages[i].
        sets.push_back(caller.get());
    }
    // Positions 1 and 3 both asked for "Two".
    EXPECT_EQ(sets[1], sets[3]);
    std::set<std::string> keys;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        keys.insert(sets[i].key);
        EXPECT_EQ(sets[i].key, cardKey(plain(messages[i])));
        EXPECT_TRUE(cardFilesExist(sets[i].files)) << messages[i];
        EXPECT_EQ(load(sets[i].files.files.at(SurfaceId::Screen)).size(), QSize(3840, 2160));
    }
    // Five callers but four different messages, so four keys.
    EXPECT_EQ(keys.size(), 4u);
}

TEST_F(CardSets, UnreadablePhotoWritesNothing) {
    testing::writeAll(workDir / "broken.jpg", "not a photo");
    CardRenderInput input = plain("Hello");
    input.photo = CardPhoto{(workDir / "broken.jpg").string(), 100, 100};
    // The first file exists but cannot be decoded and the second does not exist; both have to end
    // in the same exception.
    EXPECT_THROW(renderer.renderCards(workDir / "cards", input), UnsupportedImageError);
    input.photo->path = (workDir / "missing.jpg").string();
    EXPECT_THROW(CardRenderer::renderWallCard(input), UnsupportedImageError);
    // The folder may or may not have been created before the failure, but it must not hold a
    // partial set.
    EXPECT_TRUE(!fs::exists(workDir / "cards") || fs::is_empty(workDir / "cards"));
}

TEST_F(CardSets, PhotoCardsPlaceAndDarkenThePhoto) {
    QImage red(1600, 1000, QImage::Format_RGB32);
    red.fill(qRgb(250, 0, 0));
    // With an empty message no text can cover the pixels sampled below.
    CardRenderInput input = plain("");
    input.photo = CardPhoto{photo(red, "red.jpg"), 1600, 1000};

    // Wall: tiles cover the canvas, dimmed to 68 %.
    const QImage wall = CardRenderer::renderWallCard(input);
    EXPECT_EQ(wall.size(), QSize(3500, 909));
    // 250 * 0.68 is 170. The two samples lie near opposite corners, so the tiles have to reach
    // across the whole wall.
    EXPECT_TRUE(near(wall.pixel(3, 3), qRgb(170, 0, 0)));
    EXPECT_TRUE(near(wall.pixel(3496, 905), qRgb(170, 0, 0)));

    // Screen, stacked: photo 2048 x 1280 at (896, 110), its shadow down-right, clear elsewhere.
    const QImage screen = CardRenderer::renderScreenCard(input);
    EXPECT_TRUE(near(screen.pixel(900, 114), qRgb(250, 0, 0)));
    // The photo ends at 896 + 2048 = 2944 and 110 + 1280 = 1390, so this point is just inside,
    // while (2950, 1400) below is just outside and can only show the shadow.
    EXPECT_TRUE(near(screen.pixel(2940, 1386), qRgb(250, 0, 0)));
    EXPECT_GT(qAlpha(screen.pixel(2950, 1400)), 20); // shadow, below right
    EXPECT_GT(qAlpha(screen.pixel(2950, 1400)), qAlpha(screen.pixel(890, 104))); // less above left
    EXPECT_EQ(qAlpha(screen.pixel(100, 2000)), 0);
    EXPECT_EQ(qAlpha(screen.pixel(3800, 50)), 0);
}

TEST_F(CardSets, SideLayoutAndTextArePlaced) {
    QImage square(1000, 1000, QImage::Format_RGB32);
    square.fill(qRgb(0, 0, 250));
    CardRenderInput input = plain("Hi");
    input.photo = CardPhoto{photo(square, "square.jpg"), 1000, 1000};
    // Without an outline or a shadow, the letters are all that is drawn right of the photo.
    input.style.textOutline = TextOutline::None;
    const QImage screen = CardRenderer::renderScreenCard(input);
    EXPECT_TRUE(near(screen.pixel(115, 180), qRgb(0, 0, 250)));
    // The square photo sits at (110, 175) and is 1810 wide and high, so it ends at 1920 and 1985;
    // both samples are five pixels inside its corners.
    EXPECT_TRUE(near(screen.pixel(1915, 1980), qRgb(0, 0, 250)));
    // White text only inside its box (2010, 110, 1720, 1940).
    int white = 0;
    // Looks at every fourth pixel in each direction, starting right of the photo's edge. Only
    // fully opaque white is counted, so the soft edges of the letters are ignored.
    for (int y = 0; y < 2160; y += 4) {
        for (int x = 1950; x < 3840; x += 4) {
            if (screen.pixel(x, y) == qRgba(255, 255, 255, 255)) {
                ++white;
                EXPECT_TRUE(x >= 2010 && x < 3730 && y >= 110 && y < 2050) << x << "," << y;
            }
        }
    }
    // Without this the loop would also pass on a card with no text at all.
    EXPECT_GT(white, 1000);
}

TEST_F(CardSets, SliverPhotoWithZeroWidthStrips) {
    QImage sliver(1, 4000, QImage::Format_RGB32);
    sliver.fill(Qt::green);
    CardRenderInput input = plain("thin");
    // The recorded size is far thinner than any wall tile can show: at a height of 909 a photo of
    // 1 by 10000 would be about 0.09 pixels wide, which rounds to zero. The card must still get
    // its full size and an opaque corner.
    input.photo = CardPhoto{photo(sliver, "sliver.png"), 1, 10000};
    const QImage wall = CardRenderer::renderWallCard(input);
    EXPECT_EQ(wall.size(), QSize(3500, 909));
    EXPECT_EQ(qAlpha(wall.pixel(1, 1)), 255);
}

TEST_F(CardSets, UprightPhotoAndThumbnails) {
    const auto path = (workDir / "turned.jpg").string();
    // Orientation 8 means a quarter turn to the left for display, so 200 by 100 becomes 100 by 200
    // and the stored top-right quadrant ends up at the top left. The sample at (25, 50) is the
    // middle of that quadrant.
    testing::writeAll(path, fixtures::jpegWithOrientation(fixtures::quadrants(200, 100), 8));
    const QImage upright = CardRenderer::loadUprightPhoto(path);
    EXPECT_EQ(upright.size(), QSize(100, 200));
    EXPECT_TRUE(near(upright.pixel(25, 50), qRgb(0, 255, 0))); // stored top-right

    QImage card(3500, 909, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    testing::writeAll(workDir / "card.png", pngData(card));
    // The same proportions as in a rendered set, 960 by 249, this time from a card file written by
    // hand.
    const auto thumb = CardRenderer::thumbnailData((workDir / "card.png").string(), 960);
    EXPECT_EQ(QImage::fromData(reinterpret_cast<const uchar*>(thumb.data()),
                               static_cast<int>(thumb.size()))
                  .size(),
              QSize(960, 249));
    const auto missing = (workDir / "nope.png").string();
    // The message has to name the path, so the text is compared as well as the type; EXPECT_THROW
    // would check the type alone.
    try {
        (void)CardRenderer::thumbnailData(missing, 960);
        FAIL();
    } catch (const ShowError& error) {
        EXPECT_EQ(std::string(error.what()), "Could not read card PNG for thumbnail: " + missing);
    }
}

} // namespace
} // namespace ambertide
