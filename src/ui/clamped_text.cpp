/*
 * Breaks a text into a limited number of lines for a given width and paints them. linesAt does the
 * wrapping and cutting; heightForWidth, isClampedAt and paintEvent each call it anew, so the
 * height asked for and the lines drawn follow one rule. Nothing is cached, and each call reads the
 * current font.
 */
#include "ui/clamped_text.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace ambertide {

ClampedText::ClampedText(const QString& text, int maxLines, const QColor& color, QWidget* parent)
    : QWidget(parent), full(text), lines(maxLines), ink(color) {
    setToolTip(text);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList ClampedText::linesAt(int width, bool* clamped) const {
    const QFontMetrics metrics(font());
    QStringList result;
    // Line breaks in a message start new lines, as the card shows them.
    const QString flat = QString(full).replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font());
    layout.beginLayout();
    bool cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where this line ends, so it must be set before the next createLine().
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text. With a limit of 2, that is when
        // one line is already stored. The limit must be at least 1, as 0 would never match here.
        if (result.size() == lines - 1) {
            const QString rest = flat.mid(line.textStart());
            const QString elided =
                metrics.elidedText(QString(rest).replace(QChar::LineSeparator, QLatin1Char(' ')),
                                   Qt::ElideRight, width);
            cut = line.textStart() + line.textLength() < flat.size();
            result << (cut ? elided : rest.trimmed());
            break;
        }
        // Trimming removes the space or line separator left at the break.
        result << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (clamped) {
        *clamped = cut;
    }
    return result;
}

bool ClampedText::isClampedAt(int width) const {
    bool clamped = false;
    linesAt(width, &clamped);
    return clamped;
}

int ClampedText::heightForWidth(int width) const {
    // Reserves one line's height even if linesAt returns nothing.
    const auto count = std::max<qsizetype>(1, linesAt(width).size());
    return int(count) * QFontMetrics(font()).lineSpacing();
}

QSize ClampedText::sizeHint() const {
    // A text 250 wide asks for 250; one 900 wide asks for 400 and the height of its wrapped lines.
    const int width = std::min(QFontMetrics(font()).horizontalAdvance(full), 400);
    return {width, heightForWidth(width)};
}

QSize ClampedText::minimumSizeHint() const {
    return {QFontMetrics(font()).averageCharWidth() * 4, QFontMetrics(font()).lineSpacing()};
}

void ClampedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(ink);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int top = 0;
    for (const QString& line : linesAt(width())) {
        painter.drawText(QRect(0, top, width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        // The same step as in heightForWidth, so the lines fill exactly the height it reported.
        top += metrics.lineSpacing();
    }
}

} // namespace ambertide
