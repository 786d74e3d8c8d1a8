#include "render/card_geometry.hpp"
#include "render/font_provider.hpp"
#include "render/text_layout.hpp"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <thread>

namespace ambertide {
namespace {

constexpr const char* MESSAGE = "Happy birthday Johanna! Love from the whole crew";

TEST(FontProvider, LoadsTheCardFaceOnceForEveryThread) {
    // Whichever asker comes first loads the face; all of them have ended before it is used
    // here, as a render worker ends after its job.
    std::vector<QString> families(4);
    std::vector<std::thread> askers;
    for (std::size_t i = 0; i < families.size(); ++i) {
        askers.emplace_back(
            [&families, i] { families[i] = FontProvider::shared().font().family(); });
    }
    for (auto& asker : askers) {
        asker.join();
    }
    const QString family = FontProvider::shared().font().family();
    for (const auto& asked : families) {
        EXPECT_EQ(asked, family);
    }
    if (std::filesystem::exists("/usr/local/share/ambertide/fonts/Anton_400Regular.ttf")) {
        EXPECT_EQ(family, QStringLiteral("Anton"));
        EXPECT_EQ(FontProvider::shared().source(),
                  "/usr/local/share/ambertide/fonts/Anton_400Regular.ttf");
    }
    if (family == QStringLiteral("Anton")) {
        // What the card face draws is still known after the loading thread has gone.
        EXPECT_EQ(FontProvider::shared().spansNeedingFallback(QStringLiteral("STRASSE ПРИВЕТ")),
                  (std::vector<TextSpan>{{8, 6}}));
    }
}

TEST(TextLayout, GlyphImageSpansTheExtentInWhite) {
    const auto extent = layoutExtent("HELLO\nWORLD", 80, 1000);
    EXPECT_GT(extent.width, 0);
    EXPECT_GT(extent.height, 80);
    const QImage glyphs = drawGlyphs("HELLO\nWORLD", 80, 1000);
    EXPECT_EQ(glyphs.width(), static_cast<int>(std::ceil(extent.width)));
    EXPECT_EQ(glyphs.height(), static_cast<int>(std::ceil(extent.height)) + 2);
    bool any = false;
    for (int y = 0; y < glyphs.height(); ++y) {
        for (int x = 0; x < glyphs.width(); ++x) {
            const QRgb p = glyphs.pixel(x, y);
            ASSERT_TRUE(qRed(p) == qAlpha(p) && qGreen(p) == qAlpha(p) && qBlue(p) == qAlpha(p));
            any = any || qAlpha(p) > 0;
        }
    }
    EXPECT_TRUE(any);
    // Two lines are taller than one, and wrapping narrows the block.
    EXPECT_GT(extent.height, layoutExtent("HELLO WORLD", 80, 1000).height * 1.5);
    EXPECT_LE(layoutExtent("HELLO WORLD", 80, 200).width, 200.5 + 80);
    EXPECT_EQ(layoutExtent("", 80, 1000).width, 0);
}

// Total glyph coverage: how much light the letters give on the wall.
double ink(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            sum += qAlpha(row[x]);
        }
    }
    return sum / 255;
}

// The text on one line in the card face list alone, left to Qt's own fallback, on `device`.
std::unique_ptr<QTextLayout> qtLine(const QString& text, double fontPx, QImage& device,
                                    double width) {
    QFont font = FontProvider::shared().font();
    font.setPointSizeF(fontPx);
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    auto layout = std::make_unique<QTextLayout>(text, font, &device);
    layout->beginLayout();
    layout->createLine().setLineWidth(width);
    layout->endLayout();
    return layout;
}

// The same text where fontconfig picks a regular-weight face for the letters the card face
// lacks.
QImage regularWeightGlyphs(const QString& text, double fontPx) {
    QImage image(4000, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto layout = qtLine(text, fontPx, image, 4000);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    layout->draw(&painter, QPointF(0, 0));
    return image;
}

TEST(ScriptFallback, LettersTheCardFaceLacksAreSetInARealBoldFace) {
    for (const char* text : {"ПРИВЕТ", "ΧΡΌΝΙΑ", "مرحبا", "שלום"}) {
        const auto runs = detail::glyphRuns(text, 100, 4000);
        ASSERT_FALSE(runs.isEmpty()) << text;
        for (const auto& run : runs) {
            EXPECT_GE(run.rawFont().weight(), QFont::Bold)
                << text << " in " << run.rawFont().familyName().toStdString();
            EXPECT_NE(run.rawFont().familyName(), FontProvider::shared().font().family()) << text;
        }
    }
    // The card face keeps its own weight: never a synthesised bold of it.
    for (const auto& run : detail::glyphRuns("STRASSE ПРИВЕТ", 100, 4000)) {
        if (run.rawFont().familyName() == FontProvider::shared().font().family() &&
            FontProvider::shared().font().family() != QStringLiteral("Liberation Sans")) {
            EXPECT_LT(run.rawFont().weight(), QFont::Bold);
        }
    }
}

// A bold face gives about a third more ink than a regular one at the same size.
TEST(ScriptFallback, CyrillicIsAsHeavyAsABoldFace) {
    const double bold = ink(drawGlyphs("ПРИВЕТ ВСЕМ", 100, 4000));
    const double regular = ink(regularWeightGlyphs(QStringLiteral("ПРИВЕТ ВСЕМ"), 100));
    EXPECT_GT(bold, 1.2 * regular);
}

TEST(ScriptFallback, SpansCoverWholeClustersOfLackingScripts) {
    if (FontProvider::shared().font().family() != QStringLiteral("Anton")) {
        GTEST_SKIP() << "coverage cases are written for the Anton card face";
    }
    const std::pair<QString, std::vector<TextSpan>> cases[] = {
        {QStringLiteral("STRASSE ÉTÉ 2026!"), {}},
        {QStringLiteral("PARTY 🎉 👍🏽 ❤️ 1\uFE0F\u20E3"), {}},
        {QStringLiteral("ПРИВЕТ ВСЕМ!"), {{0, 6}, {7, 4}}},
        // Greek delta is in the card face, but the word stays in one design.
        {QStringLiteral("ΔΛ Δ"), {{0, 2}, {3, 1}}},
        {QStringLiteral("HI \u0418\u0306"), {{3, 2}}}, // letter and combining breve: one cluster
        {QStringLiteral("A\u2028Б"), {{2, 1}}},
    };
    for (const auto& [text, spans] : cases) {
        EXPECT_EQ(FontProvider::shared().spansNeedingFallback(text), spans) << text.toStdString();
    }
}

// Qt's own width of the text in the card face with its fallback, on one line.
double naturalWidth(const QString& text, double fontPx) {
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    return qtLine(text, fontPx, device, 100000)->lineAt(0).naturalTextWidth();
}

// Emoji stand in the text with their own width, and each occurrence is drawn in colour where it
// stands; the letters around them stay white.
TEST(Emoji, EveryOccurrenceIsDrawnInColourWhereItStands) {
    struct Case {
        const char* text;
        int emoji; // how many, all in the text's own order, none wrapped
    };
    for (const Case c :
         {Case{"\U0001F600\U0001F600\U0001F600", 3},
          Case{"A \U0001F389 B \U0001F44D\U0001F3FD C", 2}, Case{"\U0001F1E9\U0001F1EA!", 1}}) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const TextExtent extent = layoutExtent(c.text, 100, 100000);
        EXPECT_NEAR(extent.width, naturalWidth(text, 100), 0.015 * extent.width);
        const QImage glyphs = drawGlyphs(c.text, 100, 100000);
        int coloured = 0;
        bool inColour = false;
        for (int x = 0; x < glyphs.width(); ++x) {
            bool columnColoured = false;
            for (int y = 0; y < glyphs.height(); ++y) {
                const QRgb p = glyphs.pixel(x, y);
                columnColoured |= qAlpha(p) == 255 && (std::abs(qRed(p) - qBlue(p)) > 60 ||
                                                       std::abs(qGreen(p) - qBlue(p)) > 60);
            }
            coloured += columnColoured && !inColour ? 1 : 0;
            inColour = columnColoured;
        }
        EXPECT_EQ(coloured, c.emoji) << "separate coloured runs across the line";
    }
}

TEST(TextFitting, ChosenSizeFitsTheBoxInSteps) {
    const Box boxes[] = {
        {105, 73, 3290, 764}, {192, 195, 3456, 1771}, {2010, 110, 1720, 1940}, {0, 0, 300, 40}};
    for (const auto& message : {std::string(MESSAGE), std::string("Hi"),
                                std::string("one\ntwo\nthree"), std::string("A B C D E F G")}) {
        for (const auto& box : boxes) {
            const auto fit = detail::fitText(message, box);
            ASSERT_TRUE(fit.has_value());
            EXPECT_GE(fit->sizeIndex, 19);
            EXPECT_LE(fit->sizeIndex, 14222);
            const auto extent = layoutExtent(fit->text, 0.144 * fit->sizeIndex, box.width);
            EXPECT_DOUBLE_EQ(extent.width, fit->extent.width);
            EXPECT_LE(extent.width, box.width) << message << " in " << box.width;
            EXPECT_LE(extent.height, box.height) << message << " in " << box.height;
        }
    }
}

// The text boxes of both cards in every layout: text only, photo at the side, photo above.
std::vector<std::pair<std::string, Box>> cardTextBoxes() {
    return {
        {"wall", wallTextBox(3500, 909, false)},
        {"wall with a photo", wallTextBox(3500, 909, true)},
        {"1920 x 1080 wall", wallTextBox(1920, 1080, false)},
        {"screen", screenTextBoxWithoutPhoto()},
        {"screen, square photo at the side", screenPlacement(1000, 1000, CardLayout::Auto).text},
        {"screen, portrait photo at the side", screenPlacement(3000, 4000, CardLayout::Side).text},
        {"screen, landscape photo above", screenPlacement(1600, 1000, CardLayout::Auto).text},
    };
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Lines broken only between words or after a hyphen: joined again they give the message's words.
::testing::AssertionResult brokenBetweenWords(const std::string& message,
                                              const std::vector<std::string>& lines) {
    std::string joined;
    for (const auto& line : lines) {
        joined += (joined.empty() || joined.back() == '-' ? "" : " ") + line;
    }
    if (wordsOf(joined) == wordsOf(cardText(message))) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure() << "lines:";
    for (const auto& line : lines) {
        failure << " [" << line << "]";
    }
    return failure;
}

void expectWholeWordsOnEveryCard(const std::vector<std::string>& messages) {
    for (const auto& message : messages) {
        for (const auto& [card, box] : cardTextBoxes()) {
            SCOPED_TRACE(message + " on the " + card);
            const auto fit = detail::fitText(message, box);
            ASSERT_TRUE(fit.has_value());
            EXPECT_GT(fit->sizeIndex, 19);
            EXPECT_TRUE(brokenBetweenWords(
                message, detail::typesetLines(fit->text, 0.144 * fit->sizeIndex, box.width)));
        }
    }
}

// A long word that fits its line in the quarter-scale search may not at full size; the fitter
// then takes a smaller size rather than break the word.
TEST(TextFitting, LongWordsStayWholeOnEveryCard) {
    expectWholeWordsOnEveryCard({
        "Congratulations Anna and Ben", "Happy Anniversary Margaret and Christopher",
        "Donaudampfschifffahrtsgesellschaftskapit\xC3\xA4n gr\xC3\xBC\xC3\x9Ft",
        "Congratulations to the newlyweds Maximilian and Anastasia",
        "Extraordinarily unforgettable celebrations", "Welcome Bartholomew-Fitzgerald",
        "\xD0\x9F\xD0\xBE\xD0\xB7\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBB\xD1\x8F\xD0\xB5\xD0\xBC "
        "\xD0\x90\xD0\xBB\xD0\xB5\xD0\xBA\xD1\x81\xD0\xB0\xD0\xBD\xD0\xB4\xD1\x80\xD1\x83", // Cyrillic
        "\xCE\xA3\xCF\x85\xCE\xB3\xCF\x87\xCE\xB1\xCF\x81\xCE\xB7\xCF\x84\xCE\xAE\xCF\x81\xCE\xB9"
        "\xCE\xB1 \xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7", // Greek
    });
    // The size search itself never counts a broken word as fitting: the one-line text, which the
    // typesetter breaks inside CONGRATULATIONS at the sizes where it would win, does not replace
    // the balanced two-line text on the 4K card.
    const Box screen = screenTextBoxWithoutPhoto();
    const auto fit = detail::fitText("Congratulations Anna and Ben", screen);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->text, "CONGRATULATIONS\nANNA AND BEN");
    EXPECT_EQ(detail::typesetLines(fit->text, 0.144 * fit->sizeIndex, screen.width),
              (std::vector<std::string>{"CONGRATULATIONS", "ANNA AND BEN"}));
}

// Messages whose words always stood whole keep them whole.
TEST(TextFitting, ShortWordsStayWholeOnEveryCard) {
    expectWholeWordsOnEveryCard({
        MESSAGE,
        "Hello world",
        "Welcome to the party",
        "We love you mum and dad",
        "A B C D E F G",
        "Table 12 says hi",
    });
}

TEST(TextFitting, LaterCandidateNeedsMoreThanFourPercent) {
    EXPECT_FALSE(detail::beatsBest(1.04 * 1000, 1000));
    EXPECT_TRUE(detail::beatsBest(1.0401 * 1000, 1000));
    EXPECT_FALSE(detail::beatsBest(900, 1000));
    // A long message in a wide, low box still prefers the two-line text to the single line
    // unless the single line is clearly larger.
    const auto fit = detail::fitText("hello world", {0, 0, 2000, 2000});
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->text, "HELLO\nWORLD");
}

TEST(TextFitting, OverflowingTextIsDrawnAtTheSmallestSize) {
    const std::string longWord(400, 'W');
    const auto fit = detail::fitText(longWord, {0, 0, 10, 10});
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->sizeIndex, 19);
    EXPECT_TRUE(renderText(longWord, {0, 0, 10, 10}, {}).has_value());
    // A word too wide for its line even at the smallest size is the one thing broken inside.
    const auto wide = detail::fitText("Hi " + longWord, {0, 0, 300, 400});
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->sizeIndex, 19);
    EXPECT_GT(detail::typesetLines(wide->text, 0.144 * 19, 300).size(), 2u);
}

const QImage& device72() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

// Rows of the image where some pixel is at least half covered.
int inkedRows(const QImage& image) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x) {
            inked = qAlpha(image.pixel(x, y)) >= 128;
        }
        rows += inked ? 1 : 0;
    }
    return rows;
}

// The figure is the card face's cap height at the size the fitter chose, and that is how tall the
// drawn capitals stand.
TEST(LetterHeight, CapHeightAtTheFittedSize) {
    const std::string longMessage = [] {
        std::string text;
        while (text.size() < 1000) {
            text += "congratulations to the happy couple ";
        }
        return text.substr(0, 1000);
    }();
    const std::pair<std::string, Box> cases[] = {
        {"HILL", wallTextBox(3500, 909, false)},
        {"Hill", wallTextBox(3500, 909, true)},
        {"HILL TILL", wallTextBox(1920, 1080, false)},
        {"HILL", screenTextBoxWithoutPhoto()},
        {"Congratulations Anna and Ben", wallTextBox(3500, 909, false)},
        {longMessage, wallTextBox(3500, 909, false)},
    };
    for (const auto& [message, box] : cases) {
        SCOPED_TRACE(message.substr(0, 40));
        const auto fit = detail::fitText(message, box);
        ASSERT_TRUE(fit.has_value());
        QFont font = FontProvider::shared().font();
        font.setPointSizeF(0.144 * fit->sizeIndex);
        const int height = letterHeight(message, box);
        EXPECT_EQ(height, std::lround(QFontMetricsF(font, &device72()).capHeight()));
        if (message.find_first_not_of("HILT ") == std::string::npos) {
            // Flat-topped capitals on one line: their ink is the cap height, give or take the
            // antialiased edge.
            EXPECT_NEAR(inkedRows(drawGlyphs(fit->text, 0.144 * fit->sizeIndex, box.width)), height,
                        1);
        }
    }
    // A long message on the wall stands small: the figure front ends warn with.
    EXPECT_LT(letterHeight(longMessage, wallTextBox(3500, 909, false)), 100);
    EXPECT_GT(letterHeight("Hi", wallTextBox(3500, 909, false)), 400);
    EXPECT_EQ(letterHeight(" \n ", wallTextBox(3500, 909, false)), 0);
}

TEST(TextFitting, NothingToDraw) {
    const CardStyle style;
    EXPECT_FALSE(renderText(MESSAGE, {10, 10, 0, 100}, style));
    EXPECT_FALSE(renderText(MESSAGE, {10, 10, 100, 0}, style));
    EXPECT_FALSE(renderText(MESSAGE, {10, 10, -5, 100}, style));
    EXPECT_FALSE(renderText(" \n\t ", {10, 10, 100, 100}, style));
    EXPECT_FALSE(renderText("", {10, 10, 100, 100}, style));
}

int alphaSum(const QImage& image) {
    long sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += qAlpha(image.pixel(x, y));
        }
    }
    return static_cast<int>(sum / 255);
}

TEST(TextOutlines, MarginsLayersAndCentring) {
    const Box box{100, 50, 1200, 400};
    const auto fit = detail::fitText("Hello", box);
    ASSERT_TRUE(fit.has_value());
    const double fontPx = 0.144 * fit->sizeIndex;
    const int r = std::max(static_cast<int>(std::lround(std::max(fontPx, 10.0) * 0.085)), 2);
    const QImage glyphs = drawGlyphs(fit->text, fontPx, box.width);
    const int left = static_cast<int>(std::lround(box.x + (box.width - fit->extent.width) / 2));
    const int top = static_cast<int>(std::lround(box.y + (box.height - fit->extent.height) / 2));

    const auto plain = renderText("Hello", box, {"#FFFFFF", TextOutline::None});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->image, glyphs);
    EXPECT_EQ(plain->left, left);
    EXPECT_EQ(plain->top, top);

    const auto stroke = renderText("Hello", box, {"#FFFFFF", TextOutline::Stroke});
    const auto shadow = renderText("Hello", box, {"#FFFFFF", TextOutline::Shadow});
    for (const auto& layer : {stroke, shadow}) {
        ASSERT_TRUE(layer.has_value());
        EXPECT_EQ(layer->image.width(), glyphs.width() + 8 * r);
        EXPECT_EQ(layer->image.height(), glyphs.height() + 8 * r);
        EXPECT_EQ(layer->left, left - 4 * r);
        EXPECT_EQ(layer->top, top - 4 * r);
        // The glyphs sit on top, unchanged where they are opaque.
        const QRgb centre =
            layer->image.pixel(4 * r + glyphs.width() / 2, 4 * r + glyphs.height() / 2);
        if (qAlpha(glyphs.pixel(glyphs.width() / 2, glyphs.height() / 2)) == 255) {
            EXPECT_EQ(centre, qRgba(255, 255, 255, 255));
        }
    }
    // The stroke adds a hard rim all round; the shadow alone darkens less, and mostly down-right.
    EXPECT_GT(alphaSum(stroke->image), alphaSum(shadow->image));
    EXPECT_GT(alphaSum(shadow->image), alphaSum(glyphs));
    const QImage& s = shadow->image;
    const int edge = 4 * r - r / 2;
    int aboveLeft = 0;
    int belowRight = 0;
    for (int x = 0; x < s.width(); ++x) {
        aboveLeft += qAlpha(s.pixel(x, edge));
        belowRight += qAlpha(s.pixel(x, s.height() - 1 - edge));
    }
    EXPECT_GT(belowRight, aboveLeft);
}

// A layer drawn straight onto a card gives what Qt's painter gives drawing the composed layer
// there: over a photo-like background of every alpha, partly outside the card.
TEST(TextOutlines, DrawnOntoACardAsThePainterDrawsTheLayer) {
    QImage background(700, 260, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < background.height(); ++y) {
        for (int x = 0; x < background.width(); ++x) {
            const int a = (x * 7 + y * 3) % 256;
            background.setPixel(x, y, qRgba(a * (x % 5) / 4, a * (y % 3) / 2, a / 3, a));
        }
    }
    for (const auto outline : {TextOutline::Stroke, TextOutline::Shadow, TextOutline::None}) {
        const Box box{-40, 20, 780, 200}; // wider than the card on both sides
        const auto layers = detail::textLayers("Hello wall", box, {"#FFFFFF", outline});
        ASSERT_TRUE(layers.has_value());
        QImage expected = background.copy();
        QPainter painter(&expected);
        painter.drawImage(layers->left, layers->top, detail::composedImage(*layers));
        painter.end();
        QImage drawn = background.copy();
        detail::drawComposed(*layers, drawn);
        EXPECT_EQ(drawn, expected) << static_cast<int>(outline);
    }
}

} // namespace
} // namespace ambertide
