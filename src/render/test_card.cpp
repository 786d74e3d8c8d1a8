/*
 * Paints a diagnostic card at wall and screen size and stores each as a PNG. writeTestCards picks
 * the size and text box, drawTestCard paints an image of its own, and the encoded bytes go to
 * writeAtomic. Only the last text line, the card's own size, differs between the two.
 */
#include "render/test_card.hpp"

#include "render/atomic_write.hpp"
#include "render/card_files.hpp"
#include "render/card_geometry.hpp"
#include "render/font_provider.hpp"
#include "render/image_io_utils.hpp"

#include <QPainter>

namespace ambertide {

namespace {

QImage drawTestCard(int width, int height, const Box& safe, const TestCardInput& input) {
    QImage card(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before drawing.
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card's edge, then its safe area, so a cropped or shifted output shows at a glance.
    painter.setPen(QPen(QColor(0xFF, 0x9F, 0x0A), std::max(4, height / 150)));
    painter.drawRect(QRectF(0, 0, width, height).adjusted(2, 2, -2, -2));
    painter.setPen(QPen(Qt::white, std::max(3, height / 200), Qt::DashLine));
    painter.drawRect(QRect(safe.x, safe.y, safe.width, safe.height));

    const QStringList lines = {
        QString::fromStdString(input.showName),
        QString::fromStdString(input.time),
        QStringLiteral("Wall %1 \u00d7 %2 \u00b7 Screen %3 \u00d7 %4")
            .arg(input.wallWidth)
            .arg(input.wallHeight)
            .arg(SCREEN_CARD_WIDTH)
            .arg(SCREEN_CARD_HEIGHT),
        QStringLiteral("This card: %1 \u00d7 %2").arg(width).arg(height),
    };
    QFont font = FontProvider::shared().font();
    // A ninth of the safe height leaves room for wrapped lines: 720 gives 80 pixels. The floor of
    // 12 keeps the size positive, as setPixelSize requires.
    font.setPixelSize(std::max(12, safe.height / 9));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(safe.x, safe.y, safe.width, safe.height),
                     Qt::AlignCenter | Qt::TextWordWrap, lines.join(QLatin1Char('\n')));
    painter.end();
    return card;
}

} // namespace

CardPaths writeTestCards(const std::filesystem::path& cardsDir, const TestCardInput& input) {
    const int wallWidth = static_cast<int>(input.wallWidth);
    const int wallHeight = static_cast<int>(input.wallHeight);
    CardPaths paths{"test-card", (cardsDir / "test-card-wall.png").string(),
                    (cardsDir / "test-card-screen.png").string()};
    // The folder must exist before the first write; one already there is no error.
    std::filesystem::create_directories(cardsDir);
    // The files are replaced one after the other, so a failure on the second leaves a new wall
    // card beside the old screen card.
    writeAtomic(paths.wall,
                pngData(drawTestCard(wallWidth, wallHeight,
                                     wallTextBox(wallWidth, wallHeight, false), input)));
    writeAtomic(paths.screen, pngData(drawTestCard(SCREEN_CARD_WIDTH, SCREEN_CARD_HEIGHT,
                                                   screenTextBoxWithoutPhoto(), input)));
    return paths;
}

} // namespace ambertide
