/*
 * Builds icons that are stroked with QPainter whenever Qt asks for them. brandIcon wraps a
 * PaintedIconEngine in a QIcon; Qt then has the engine paint into a rectangle or make a pixmap,
 * and both ways end in paint, which maps the 24-unit box onto the target and calls drawIcon. The
 * engine holds just the icon and its colour and caches no picture, so each request is drawn at its
 * own size.
 */
#include "ui/brand_icons.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <numbers>

namespace ambertide {

namespace {

// Draws in a 24 × 24 box scaled to whatever size is asked.
void drawIcon(QPainter& painter, BrandIcon icon, const QColor& color) {
    // The width is in box units and scales with the icon: at 16 pixels the 2.0 becomes about 1.3
    // pixels.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case BrandIcon::Plus:
        painter.drawLine(QPointF(12, 5), QPointF(12, 19));
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case BrandIcon::Gear: {
        painter.drawEllipse(QPointF(12, 12), 3.2, 3.2);
        QPainterPath outline;
        constexpr int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            // The 16 steps are π/8 apart, about 0.39 rad, with even ones on the outer radius and
            // odd ones on the inner. Each step adds two points 0.34 rad apart, which form the flat
            // of a tooth or gap; the remaining 0.05 rad to the next step is the steep flank.
            const double angle = std::numbers::pi * i / teeth;
            for (double offset : {-0.17, 0.17}) {
                const double radius = i % 2 == 0 ? 9.5 : 7.2;
                QPointF point(12 + radius * std::cos(angle + offset),
                              12 + radius * std::sin(angle + offset));
                // The first point has to open the path, because a lineTo on an empty path would
                // draw a line from (0, 0).
                if (outline.elementCount() == 0) {
                    outline.moveTo(point);
                } else {
                    outline.lineTo(point);
                }
            }
        }
        outline.closeSubpath();
        // The painter keeps its own copy of the pen, so the thinner width needs a second setPen.
        // The hub above is already drawn at 2.0.
        pen.setWidthF(1.6);
        painter.setPen(pen);
        painter.drawPath(outline);
        break;
    }
    case BrandIcon::ClearCircle:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        painter.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        break;
    case BrandIcon::Table:
        painter.drawRoundedRect(QRectF(4, 6, 16, 4), 1, 1);
        painter.drawLine(QPointF(7, 10), QPointF(7, 19));
        painter.drawLine(QPointF(17, 10), QPointF(17, 19));
        break;
    case BrandIcon::Warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21, 19.5);
        triangle.lineTo(3, 19.5);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
        // With the round cap, a single point comes out as a dot as wide as the pen.
        painter.drawPoint(QPointF(12, 16.8));
        break;
    }
    case BrandIcon::Photo:
        painter.drawRoundedRect(QRectF(3.5, 5.5, 17, 13), 2, 2);
        painter.drawEllipse(QPointF(9, 10), 1.6, 1.6);
        painter.drawPolyline(QPolygonF{QPointF(4, 17), QPointF(10, 12.5), QPointF(13.5, 15),
                                       QPointF(16, 13), QPointF(20, 16.5)});
        break;
    case BrandIcon::Phone:
        painter.drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.5, 2.5);
        painter.drawLine(QPointF(10.5, 18), QPointF(13.5, 18));
        break;
    case BrandIcon::ListIn:
    case BrandIcon::ArchiveOut: {
        // A tray, with an arrow going into it or coming out of it.
        painter.drawPolyline(
            QPolygonF{QPointF(4, 14), QPointF(4, 19.5), QPointF(20, 19.5), QPointF(20, 14)});
        painter.drawLine(QPointF(12, 3.5), QPointF(12, 14.5));
        // Both icons share tray and shaft; only the arrowhead moves. ListIn has its tip at 14.5
        // and wings at 10.5, pointing down; ArchiveOut has 3.5 and 7.5, pointing up.
        const double tip = icon == BrandIcon::ListIn ? 14.5 : 3.5;
        const double wing = icon == BrandIcon::ListIn ? tip - 4 : tip + 4;
        painter.drawPolyline(QPolygonF{QPointF(8, wing), QPointF(12, tip), QPointF(16, wing)});
        break;
    }
    }
}

class PaintedIconEngine : public QIconEngine {
public:
    PaintedIconEngine(BrandIcon which, QColor tint) : icon(which), color(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Translating before scaling keeps the offset in target units. The axes scale separately,
        // so a rectangle that is not square stretches the icon.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 24.0, rect.height() / 24.0);
        QColor drawn = color;
        if (mode == QIcon::Disabled) {
            // Multiplies the colour's own opacity, so a tint at 0.8 is drawn at 0.28 when
            // disabled.
            drawn.setAlphaF(drawn.alphaF() * 0.35f);
        }
        drawIcon(*painter, icon, drawn);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        QPixmap result(size * scale);
        // A new pixmap starts with undefined contents, so it is cleared before the strokes go on.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size * scale), mode, state);
        painter.end();
        // Set only after painting: a painter opened on a pixmap with ratio 2 would scale by 2
        // again. A size of 16 × 16 at scale 2 is drawn as 32 × 32 pixels and then laid out as 16 ×
        // 16.
        result.setDevicePixelRatio(scale);
        return result;
    }

    QIconEngine* clone() const override { return new PaintedIconEngine(icon, color); }

private:
    BrandIcon icon;
    QColor color;
};

} // namespace

QIcon brandIcon(BrandIcon icon, const QColor& color) {
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new PaintedIconEngine(icon, color));
}

} // namespace ambertide
