#pragma once
// One row of the queue and the small status marks it and the status bar share. Main thread
// only.

#include "core/records.hpp"

#include <QDateTime>
#include <QLabel>
#include <QWidget>

namespace ambertide {

// The status word on a capsule of its colour.
class StatusBadge : public QLabel {
public:
    explicit StatusBadge(QueueItemStatus status, QWidget* parent = nullptr);
    static QColor color(QueueItemStatus status);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tone;
};

// A filled dot of one colour; what it stands for is in its tooltip and accessible name.
class Dot : public QWidget {
public:
    Dot(int diameter, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    const QColor& color() const { return fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill;
};

// The status word, as the badge shows it.
QString statusWord(QueueItemStatus status);

// "Flagged: " and the item's flagged words, for its row and its detail.
QString flaggedText(const QueueItem& item);

// Green when connected, red when unreachable, orange otherwise.
QColor resolumeDotColor(ResolumeState state);

class QueueRowView : public QWidget {
public:
    // `isNext`: the message to send next, marked "Up next".
    QueueRowView(const QueueItem& item, bool isSelected, bool isNext = false,
                 QWidget* parent = nullptr);

    const QueueItem& item() const { return shown; }
    bool isSelected() const { return selected; }
    void setSelected(bool value);
    // Read by screen readers for the whole row.
    QString summary() const;
    // The photo's thumbnail, for a row whose item has a photo.
    void setThumbnail(const QPixmap& thumbnail);
    // "2 min ago" from the item's creation to `now`.
    void showAge(const QDateTime& now);
    // A phone message the operator has yet to notice stands out until seen.
    void setFresh(bool value);
    bool isFresh() const { return fresh; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QueueItem shown;
    bool selected;
    bool fresh = false;
    QLabel* age = nullptr;
    QLabel* photo = nullptr;
};

} // namespace ambertide
