#pragma once
// Desktop notifications, for what the operator should notice while the window is behind
// another one. Main thread only.

#include <QObject>
#include <QString>
#include <cstdint>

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
    void notify(const DesktopNotice& notice) override;

private:
    // The desktop's id of the last notice of each kind, which the next one replaces.
    std::uint32_t shown[2] = {0, 0};
    // Owns the calls still waiting for their answer, which go with the notifier.
    QObject pending;
};

} // namespace ambertide
