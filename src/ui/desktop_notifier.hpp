#pragma once
// Desktop notifications, for what the operator should notice while the window is behind
// another one. Main thread only.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace ambertide {

struct DesktopNotice {
    // Notices of one kind replace each other on the desktop instead of piling up.
    enum class Kind { Messages, Outage };
    Kind kind = Kind::Messages;
    QString summary;
    QString body;
    bool urgent = false;

    bool operator==(const DesktopNotice&) const = default;
};

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Returns at once; a desktop that cannot be told is no failure.
    virtual void notify(const DesktopNotice& notice) = 0;
};

// The desktop's notification service (org.freedesktop.Notifications) on the session bus. Without
// a session bus it does nothing, and says nothing: a show server has no desktop.
class SessionBusNotifier : public DesktopNotifier {
public:
    // The desktop's session bus, or the bus at `address`.
    explicit SessionBusNotifier(std::optional<QString> address = std::nullopt);
    ~SessionBusNotifier() override;
    SessionBusNotifier(const SessionBusNotifier&) = delete;
    SessionBusNotifier& operator=(const SessionBusNotifier&) = delete;

    void notify(const DesktopNotice& notice) override;
    // The desktop's id of the last notice of this kind, which the next one replaces; 0 for none.
    std::uint32_t replacing(DesktopNotice::Kind kind) const {
        return shown[static_cast<std::size_t>(kind)];
    }

private:
    // Connected on the first notice, tried once: none when there is no bus to reach.
    std::optional<QDBusConnection> bus();

    std::optional<QString> busAddress;
    QString connectionName;
    bool tried = false;
    std::optional<QDBusConnection> connection;
    std::uint32_t shown[2] = {0, 0};
    // Owns the calls still waiting for their answer, which go with the notifier.
    QObject pending;
};

} // namespace ambertide
