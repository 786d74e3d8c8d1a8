/*
 * Lays out the entries on A4 pages of two columns by four rows and writes them as a PDF.
 * writeContactSheet sets up the writer, divides the printable area into equal cells below a
 * heading strip and calls drawEntry for each entry, which splits its cell into screen, wall and
 * caption and has drawFitted place the two images.
 */
#include "export/contact_sheet.hpp"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

namespace ambertide {
namespace {

constexpr int COLUMNS = 2;
constexpr int ROWS = 4;
constexpr int PER_PAGE = COLUMNS * ROWS;
constexpr int DPI = 150;

// Draws the image scaled into the box, kept in proportion and centred; a missing file leaves an
// outlined box.
void drawFitted(QPainter& painter, const QString& path, const QRectF& box) {
    const QImage image(path);
    if (image.isNull()) {
        painter.drawRect(box);
        return;
    }
    // A 1600 by 900 image in a 500 by 300 box becomes 500 by 281.25, with 9.375 left free above
    // and below.
    const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.drawImage(target, image);
}

void drawEntry(QPainter& painter, const SheetEntry& entry, const QRectF& cell) {
    const double gap = cell.height() * 0.04;
    // The fixed shares of the cell height are 0.58 for the screen, 0.16 for the wall and 0.04 for
    // each of two gaps, which leaves 0.18 for the caption.
    const QRectF screen(cell.left(), cell.top(), cell.width(), cell.height() * 0.58);
    const QRectF wall(cell.left(), screen.bottom() + gap, cell.width(), cell.height() * 0.16);
    const QRectF caption(cell.left(), wall.bottom() + gap, cell.width(),
                         cell.bottom() - wall.bottom() - gap);
    // Cards are transparent: a dark ground shows their white letters as on the wall.
    painter.fillRect(screen, QColor(24, 24, 28));
    painter.fillRect(wall, QColor(24, 24, 28));
    drawFitted(painter, QString::fromStdString(entry.screenThumbnail), screen);
    drawFitted(painter, QString::fromStdString(entry.wallThumbnail), wall);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromStdString(entry.table + " · " + entry.time));
}

} // namespace

int writeContactSheet(const std::vector<SheetEntry>& entries, const std::string& title,
                      const std::string& pdfPath) {
    QPdfWriter writer(QString::fromStdString(pdfPath));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(DPI);
    writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    writer.setTitle(QString::fromStdString(title));
    writer.setCreator(QStringLiteral("Ambertide"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        throw std::runtime_error("the contact sheet cannot be written to " + pdfPath);
    }
    // width() and height() cover the area inside the margins in dots, about 1098 by 1612 here, so
    // page size, resolution and margins must be set before this.
    const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
    const double heading = page.height() * 0.05;
    const double spacing = page.width() * 0.03;
    const double cellWidth = (page.width() - spacing * (COLUMNS - 1)) / COLUMNS;
    const double cellHeight = (page.height() - heading - spacing * (ROWS - 1)) / ROWS;
    QFont font = painter.font();
    font.setPointSizeF(9);
    painter.setFont(font);
    int pages = 0;
    // `pages == 0` gives an empty list its one page. Nine entries start pages at 0 and 8; eight
    // stop after the first.
    for (std::size_t first = 0; pages == 0 || first < entries.size(); first += PER_PAGE) {
        // begin() has already opened the first page.
        if (pages++ > 0) {
            writer.newPage();
        }
        painter.drawText(
            QRectF(0, 0, page.width(), heading), Qt::AlignLeft | Qt::AlignTop,
            QString::fromStdString(entries.empty() ? title + " · nothing aired" : title));
        for (std::size_t index = first; index < entries.size() && index < first + PER_PAGE;
             ++index) {
            const auto slot = static_cast<int>(index - first);
            // Fills row by row: slot 5 lands in column 1, row 2, both counted from 0.
            const QRectF cell((slot % COLUMNS) * (cellWidth + spacing),
                              heading + (slot / COLUMNS) * (cellHeight + spacing), cellWidth,
                              cellHeight);
            drawEntry(painter, entries[index], cell);
        }
    }
    painter.end();
    return pages;
}

} // namespace ambertide
