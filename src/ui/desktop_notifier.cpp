/*
 * Sends notices to the desktop's notification service over D-Bus. notify gets its connection from
 * bus(), which tries to open one a single time, and drops the notice if there is none. The id in
 * each reply is kept per kind in shown and sent with the next notice of that kind, which lets the
 * service replace the old one.
 */
#include "ui/desktop_notifier.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QVariantMap>
#include <utility>

namespace ambertide {

namespace {

// A session bus is only looked for where one is announced or at its usual place: asking for one
// otherwise may start a bus of its own through X11 autolaunch.
bool sessionBusAnnounced() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // For a runtime folder of /run/user/1000 this looks for /run/user/1000/bus. It checks only
    // that the path exists; whether the bus answers shows in bus().
    return !runtime.isEmpty() && QFileInfo(QDir(runtime).filePath(QStringLiteral("bus"))).exists();
}

} // namespace

// Qt keeps connections by name, so the object's address in the name gives each living notifier its
// own.
SessionBusNotifier::SessionBusNotifier(std::optional<QString> address)
    : busAddress(std::move(address)),
      connectionName(QStringLiteral("ambertide-notices-%1").arg(quintptr(this), 0, 16)) {}

SessionBusNotifier::~SessionBusNotifier() {
    if (connection) {
        QDBusConnection::disconnectFromBus(connectionName);
    }
}

std::optional<QDBusConnection> SessionBusNotifier::bus() {
    // The exchange marks the attempt as made even when no bus is announced, so later notices do
    // not look again. A given address skips that check.
    if (!std::exchange(tried, true) && (busAddress || sessionBusAnnounced())) {
        QDBusConnection opened =
            busAddress ? QDBusConnection::connectToBus(*busAddress, connectionName)
                       : QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        if (opened.isConnected()) {
            connection = opened;
        } else {
            QDBusConnection::disconnectFromBus(connectionName);
        }
    }
    return connection;
}

void SessionBusNotifier::notify(const DesktopNotice& notice) {
    const auto reached = bus();
    if (!reached) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The kind indexes shown, which has two places; a further kind needs a larger array.
    const auto slot = static_cast<std::size_t>(notice.kind);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.ambertide.Ambertide"));
    // The service expects a byte here, and a plain int would go out as another D-Bus type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.urgent ? 2 : 1)));
    call << QStringLiteral("Ambertide") << shown[slot] << QStringLiteral("org.ambertide.Ambertide")
         << notice.summary << notice.body << QStringList() << hints << qint32(-1);
    // Never waited for: a desktop slow to answer must not hold the window.
    auto* watcher = new QDBusPendingCallWatcher(reached->asyncCall(call), &pending);
    // Watchers are children of pending, so they die with the notifier and the captured `this`
    // cannot outlive it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, slot](QDBusPendingCallWatcher* done) {
                         const QDBusPendingReply<std::uint32_t> reply = *done;
                         // An error reply leaves the previous id in place.
                         if (reply.isValid()) {
                             shown[slot] = reply.value();
                         }
                         done->deleteLater();
                     });
}

} // namespace ambertide
