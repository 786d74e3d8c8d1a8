/*
 * Turns the show's status records into the translated phrases the window displays.
 * resolumeStatusText() builds on resolumeStateLine(), and surfaceLine() joins surfaceText() with
 * the message that itemOnSurface() finds. The functions keep no state and read only their
 * arguments and the installed translations. Those returning an optional give none when there is
 * nothing to say, so a caller can hide the label.
 */
#include "ui/status_texts.hpp"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <type_traits>
#include <variant>

namespace ambertide {

namespace {

// The text must also be marked with QT_TRANSLATE_NOOP in the same "StatusTexts" context, as
// lupdate cannot collect it from this variable. A text without a translation comes back as it is.
std::string said(const char* text) {
    return QCoreApplication::translate("StatusTexts", text).toStdString();
}

std::string resolumeStateWord(ResolumeState state) {
    switch (state) {
    case ResolumeState::Connecting:
        return said(QT_TRANSLATE_NOOP("StatusTexts", "connecting"));
    case ResolumeState::Connected:
        return said(QT_TRANSLATE_NOOP("StatusTexts", "connected"));
    case ResolumeState::Unreachable:
        return said(QT_TRANSLATE_NOOP("StatusTexts", "unreachable"));
    case ResolumeState::Invalid:
        return said(QT_TRANSLATE_NOOP("StatusTexts", "invalid"));
    }
    // Reached only by a value outside the cases above; its plain name is used, untranslated.
    return std::string(toText(state));
}

// How much of a message the status bar names a card by, in characters as a reader counts them.
constexpr int MESSAGE_START_LENGTH = 24;

// The first characters of the text on one line, with "…" when it goes on.
QString messageStart(const std::string& message) {
    // simplified() turns line breaks and runs of spaces into single spaces, which puts the text on
    // one line.
    const QString text = QString::fromStdString(message).simplified();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (int count = 0; count < MESSAGE_START_LENGTH; ++count) {
        // The text ended before the limit: with 10 characters, the 11th step returns -1 and the
        // whole text is used. Stepping by grapheme counts an emoji made of several code points
        // once and never splits it.
        if (graphemes.toNextBoundary() < 0) {
            return text;
        }
    }
    // With exactly 24 characters the cut falls at the end and no "…" is added; with 25, the first
    // 24 are kept. Trimming avoids a space before the "…".
    const qsizetype cut = graphemes.position();
    return cut >= text.size() ? text : text.left(cut).trimmed() + QChar(0x2026);
}

} // namespace

std::string resolumeStatusText(const ServerStatus& status) {
    // All three must hold: once a version or a last good contact is known, a new attempt reads
    // "Resolume: connecting". A message in the status is left out here.
    if (status.resolume == ResolumeState::Connecting && !status.version && !status.lastOkAt) {
        return said(QT_TRANSLATE_NOOP("StatusTexts", "Resolume: not contacted yet"));
    }
    std::string text = resolumeStateLine(status);
    if (status.message) {
        text += " \u2014 " + *status.message;
    }
    return text;
}

std::string resolumeStateLine(const ServerStatus& status) {
    return QCoreApplication::translate("StatusTexts", "Resolume: %1")
        .arg(QString::fromStdString(resolumeStateWord(status.resolume)))
        .toStdString();
}

std::string surfaceText(const ServerStatus& status, SurfaceId surface) {
    auto found = status.surfaces.find(surface);
    if (found == status.surfaces.end()) {
        return said(QT_TRANSLATE_NOOP("StatusTexts", "nothing"));
    }
    // The last branch takes every remaining kind of view, so a kind added later would read
    // "nothing" until it gets its own branch.
    return std::visit(
        [](const auto& view) -> std::string {
            using View = std::decay_t<decltype(view)>;
            if constexpr (std::is_same_v<View, SurfaceLiveView::Card>) {
                return said(QT_TRANSLATE_NOOP("StatusTexts", "card"));
            } else if constexpr (std::is_same_v<View, SurfaceLiveView::Other>) {
                return said(QT_TRANSLATE_NOOP("StatusTexts", "other clip"));
            } else if constexpr (std::is_same_v<View, SurfaceLiveView::Clear>) {
                return said(QT_TRANSLATE_NOOP("StatusTexts", "clear"));
            } else {
                return said(QT_TRANSLATE_NOOP("StatusTexts", "nothing"));
            }
        },
        found->second.value);
}

std::optional<QueueItem> itemOnSurface(const ShowSnapshot& snapshot, SurfaceId surface) {
    const auto found = snapshot.status.surfaces.find(surface);
    const auto* card = found == snapshot.status.surfaces.end()
                           ? nullptr
                           : std::get_if<SurfaceLiveView::Card>(&found->second.value);
    // card is null when the surface has no entry or shows something other than a card; a card may
    // also carry no item id.
    if (!card || !card->itemId) {
        return std::nullopt;
    }
    const auto item = std::find_if(snapshot.items.begin(), snapshot.items.end(),
                                   [&](const QueueItem& each) { return each.id == *card->itemId; });
    return item == snapshot.items.end() ? std::nullopt : std::optional(*item);
}

std::string surfaceLine(const ShowSnapshot& snapshot, SurfaceId surface) {
    const QString what = QString::fromStdString(surfaceText(snapshot.status, surface));
    QString line = surface == SurfaceId::Wall
                       ? QCoreApplication::translate("StatusTexts", "Wall: %1").arg(what)
                       : QCoreApplication::translate("StatusTexts", "4K: %1").arg(what);
    // Found through the snapshot's list, so a card whose message has left it gets the line without
    // a table or text: "Wall: card".
    const auto item = itemOnSurface(snapshot, surface);
    // Both surfaces carry one message's cards most of the time: it is named once, on the wall's.
    if (item && surface == SurfaceId::Screen && itemOnSurface(snapshot, SurfaceId::Wall) == item) {
        return (line + QCoreApplication::translate("StatusTexts", " \u00b7 same as the wall"))
            .toStdString();
    }
    if (item) {
        // Both values go in through one arg() call, so a "%2" in the table number is not taken for
        // a placeholder.
        line += QCoreApplication::translate("StatusTexts", " \u00b7 Table %1: \u201c%2\u201d")
                    .arg(QString::fromStdString(item->tableNumber), messageStart(item->message));
    }
    return line.toStdString();
}

std::optional<std::string> wallLetterWarning(std::int64_t wallLetterHeight,
                                             const AppConfig& config) {
    // A height equal to the legible one passes: if that is 60, then 59 gives the warning and 60
    // does not.
    if (wallLetterHeight <= 0 || wallLetterHeight >= config.legibleWallLetterHeight()) {
        return std::nullopt;
    }
    return QCoreApplication::translate("StatusTexts",
                                       "Long message: letters on the wall are %1 px tall")
        .arg(wallLetterHeight)
        .toStdString();
}

// The checks run in order of weight: a stop reason hides a hold, and a hold hides the countdown,
// even when nextInMs is set.
std::optional<std::string> autoplayText(const AutoplayStatus& autoplay) {
    if (!autoplay.on) {
        return std::nullopt;
    }
    if (autoplay.stoppedBecause) {
        return QCoreApplication::translate("StatusTexts", "Autoplay stopped: %1")
            .arg(QString::fromStdString(*autoplay.stoppedBecause))
            .toStdString();
    }
    if (autoplay.held) {
        return said(QT_TRANSLATE_NOOP("StatusTexts", "Autoplay held"));
    }
    if (!autoplay.nextInMs) {
        return said(QT_TRANSLATE_NOOP("StatusTexts", "Autoplay on"));
    }
    // Rounded up to whole seconds, so the countdown does not reach 0:00 while time is left: 1500
    // ms gives 2, and 1 ms gives 1.
    const std::int64_t seconds = (*autoplay.nextInMs + 999) / 1000;
    // Pads the seconds to two digits: 65 seconds read "1:05", not "1:5".
    const std::string tens = seconds % 60 < 10 ? "0" : "";
    return QCoreApplication::translate("StatusTexts", "Autoplay: next in %1")
        .arg(QString::fromStdString(std::to_string(seconds / 60) + ":" + tens +
                                    std::to_string(seconds % 60)))
        .toStdString();
}

} // namespace ambertide
