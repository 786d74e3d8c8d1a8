#pragma once
// Text wrapped over at most a few lines, the last one ending in an ellipsis when the text goes
// on; the whole text stays in the tooltip and the accessible name. Main thread only.

#include <QWidget>

namespace ambertide {

class ClampedText : public QWidget {
public:
    ClampedText(const QString& text, int maxLines, const QColor& color, QWidget* parent = nullptr);

    const QString& text() const { return full; }
    // Whether the text is cut at this width.
    bool isClampedAt(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The lines as drawn at this width, the last one elided when the text goes on.
    QStringList linesAt(int width, bool* clamped = nullptr) const;

    QString full;
    int lines;
    QColor ink;
};

} // namespace ambertide
