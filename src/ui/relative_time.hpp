#pragma once
// How long ago a stored timestamp was, as a queue row says it. Pure function, callable from any
// thread.

#include <QDateTime>
#include <QString>
#include <string>

namespace ambertide {

// "just now" under a minute (and for a time ahead of `now`), "1 min ago" up to an hour, "2 h ago"
// up to a day, then the day in `now`'s time zone ("31 Dec"); empty when it cannot be read.
QString relativeTime(const std::string& timestamp, const QDateTime& now);

} // namespace ambertide
