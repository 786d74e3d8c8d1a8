/*
 * Parses an ISO timestamp and words its distance from a given time, in steps from minutes to a
 * plain date.
 */
#include "ui/relative_time.hpp"

#include <QCoreApplication>
#include <QLocale>
#include <QTimeZone>

namespace ambertide {

QString relativeTime(const std::string& timestamp, const QDateTime& now) {
    const QDateTime when =
        QDateTime::fromString(QString::fromStdString(timestamp), Qt::ISODateWithMs);
    if (!when.isValid()) {
        return {};
    }
    // Division drops the rest: 119 seconds count as 1 minute.
    const qint64 minutes = when.secsTo(now) / 60;
    if (minutes < 1) {
        return QCoreApplication::translate("RelativeTime", "just now");
    }
    if (minutes < 60) {
        return QCoreApplication::translate("RelativeTime", "%n min ago", nullptr, int(minutes));
    }
    // 1439 minutes still give "23 h ago"; 1440 fall through to the date.
    if (minutes < 24 * 60) {
        // Counted apart: lupdate loops forever on a division among translate()'s arguments.
        const int hours = int(minutes / 60);
        return QCoreApplication::translate("RelativeTime", "%n h ago", nullptr, hours);
    }
    // A time of 23:30 UTC on 31 December reads "1 Jan" when `now` is one hour ahead.
    return QLocale().toString(when.toTimeZone(now.timeZone()).date(), QStringLiteral("d MMM"));
}

} // namespace ambertide
