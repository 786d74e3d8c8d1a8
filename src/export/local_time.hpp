#pragma once
// Stored times are UTC; the people reading an export think in the venue's time.

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>

namespace ambertide {

// The stamp in local time as `format` writes it; empty without one, as stored when unreadable.
inline std::string localTimeText(const std::optional<std::string>& stamp, const QString& format) {
    if (!stamp || stamp->empty()) {
        return {};
    }
    const QDateTime time = QDateTime::fromString(QString::fromStdString(*stamp), Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime().toString(format).toStdString() : *stamp;
}

} // namespace ambertide
