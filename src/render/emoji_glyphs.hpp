#pragma once
// Colour emoji on cards. Qt measures a colour bitmap glyph by decoding it again for every
// occurrence at every size, and draws it the same way; a card of emoji would decode thousands.
// The text is typeset with an invisible stand-in of the emoji's advance in place of each emoji,
// and each emoji is drawn once per size, then copied to every place it stands.
// Thread-safe: the measures taken once per emoji are kept under a lock.

#include <QImage>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <vector>

namespace ambertide::detail {

struct EmojiPlace {
    int position = 0; // of the stand-in in the typeset text
    QString cluster;
};

struct EmojiText {
    QString text; // the emoji replaced by stand-ins
    std::vector<EmojiPlace> places;
};

EmojiText withEmojiStandIns(const QString& text);

// The stand-ins' formats at `pointSize`: the emoji's advance, nothing drawn.
QList<QTextLayout::FormatRange> standInFormats(const EmojiText& text, double pointSize);

// Draws every emoji of a typeset text; `origin` is where the layout was drawn.
void drawEmoji(QPainter& painter, const QTextLayout& layout, const EmojiText& text,
               double pointSize, QPointF origin);

} // namespace ambertide::detail
