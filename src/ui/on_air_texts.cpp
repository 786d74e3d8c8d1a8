/*
 * Turns times, server state and the queue into the words and the choice the panel shows.
 * clearCountdownText builds on clockText, and wallOutageText builds on timeOfDay; upNext stands on
 * its own. Input that cannot be used yields an empty string or no value instead of an exception.
 */
#include "ui/on_air_texts.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cstdio>

namespace ambertide {

std::string clockText(std::int64_t seconds) {
    const std::int64_t hours = seconds / 3600;
    // 3729 seconds give 1 hour, 62 % 60 = 2 minutes and 9 seconds: "1:02:09". Negative values are
    // not catered for; callers pass the size of the span.
    const std::int64_t minutes = seconds / 60 % 60;
    char text[32];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

std::string clearCountdownText(std::int64_t msLeft) {
    if (msLeft > 0) {
        // Rounding up keeps "0:00" from showing while time is left: 13001 ms gives 14000 / 1000 =
        // 14, "0:14", and 1 ms still gives "0:01".
        return QCoreApplication::translate("OnAirTexts", "clears in %1")
            .arg(QString::fromStdString(clockText((msLeft + 999) / 1000)))
            .toStdString();
    }
    // Rounds down, so 0 to 999 ms past the time reads "0:00" and 5400 ms reads "0:05".
    return QCoreApplication::translate("OnAirTexts", "clear overdue by %1")
        .arg(QString::fromStdString(clockText(-msLeft / 1000)))
        .toStdString();
}

std::string timeOfDay(const std::string& timestamp, const QTimeZone& zone, bool seconds) {
    const QDateTime when =
        QDateTime::fromString(QString::fromStdString(timestamp), Qt::ISODateWithMs);
    if (!when.isValid()) {
        return {};
    }
    return when.toTimeZone(zone)
        .toString(seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"))
        .toStdString();
}

std::optional<std::string> wallOutageText(const ServerStatus& status, const QTimeZone& zone) {
    if (status.resolume != ResolumeState::Unreachable &&
        status.resolume != ResolumeState::Invalid) {
        return std::nullopt;
    }
    // A last contact that cannot be read gives an empty text and is told like no contact at all.
    const std::string since = status.lastOkAt ? timeOfDay(*status.lastOkAt, zone) : std::string();
    return since.empty()
               ? QCoreApplication::translate("OnAirTexts", "Wall: unknown, no contact yet")
                     .toStdString()
               : QCoreApplication::translate("OnAirTexts", "Wall: unknown, no contact since %1")
                     .arg(QString::fromStdString(since))
                     .toStdString();
}

std::optional<QueueItem> upNext(const ShowSnapshot& snapshot) {
    std::optional<QueueItem> next;
    for (const QueueItem& item : snapshot.items) {
        // Stored timestamps sort as text; the id settles a tie the same way every time.
        if (item.status == QueueItemStatus::Queued &&
            (!next || std::tie(item.createdAt, item.id) < std::tie(next->createdAt, next->id))) {
            next = item;
        }
    }
    return next;
}

} // namespace ambertide
