/*
 * Reports the show's state to the service manager from a Qt timer, and its stopping on
 * destruction. The timer needs a running event loop in its thread.
 */
#include "app/service_heartbeat.hpp"

#include <utility>

namespace ambertide {

ServiceHeartbeat::ServiceHeartbeat(ServiceNotifier serviceNotifier,
                                   std::optional<std::chrono::microseconds> watchdogInterval,
                                   std::function<std::string()> status)
    : notifier(std::move(serviceNotifier)), watchdog(watchdogInterval.has_value()),
      statusLine(std::move(status)) {
    // Without a service manager to tell, the timer stays off and the status is not asked for.
    if (!notifier.active()) {
        return;
    }
    timer.setInterval(
        std::chrono::ceil<std::chrono::milliseconds>(heartbeatTick(watchdogInterval)));
    // On time even when the window is busy drawing: a late beat can cost the show its process.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] { beat(); });
    timer.start();
    // The timer first fires after a full interval, so the first beat is sent here.
    beat();
}

ServiceHeartbeat::~ServiceHeartbeat() {
    if (notifier.active()) {
        notifier.send("STOPPING=1");
    }
}

void ServiceHeartbeat::beat() {
    if (const std::string message = heartbeatMessage(watchdog, statusLine(), shown);
        !message.empty()) {
        notifier.send(message);
    }
}

} // namespace ambertide
