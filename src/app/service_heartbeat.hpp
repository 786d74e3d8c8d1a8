#pragma once
// A show with a window, run by a service manager: its Qt main loop feeds the watchdog and keeps
// the status line current, as the headless show's wait for a stop signal does. A stuck window
// stops both. Main thread only, while the Qt application exists.

#include "app/service_notify.hpp"

#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ambertide {

class ServiceHeartbeat {
public:
    // Beats only with a service manager to hear it; `status` gives the status line.
    ServiceHeartbeat(ServiceNotifier notifier, std::optional<std::chrono::microseconds> watchdog,
                     std::function<std::string()> status);
    // Tells the service manager the show is stopping.
    ~ServiceHeartbeat();
    ServiceHeartbeat(const ServiceHeartbeat&) = delete;
    ServiceHeartbeat& operator=(const ServiceHeartbeat&) = delete;

    // What one beat sends: the keep-alive, and the status line when it reads differently.
    void beat();
    std::chrono::milliseconds interval() const { return timer.intervalAsDuration(); }

private:
    ServiceNotifier notifier;
    bool watchdog;
    std::function<std::string()> statusLine;
    std::string shown;
    QTimer timer;
};

} // namespace ambertide
