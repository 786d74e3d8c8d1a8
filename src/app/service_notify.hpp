#pragma once
// systemd's service manager protocol for a show run as a `Type=notify` unit: readiness, a status
// line and the watchdog, sent as datagrams to the socket NOTIFY_SOCKET names. Written here
// rather than taken from libsystemd: a few lines over a stable, documented protocol, and no
// library the package and an offline build would need. Safe from any thread.

#include "state/show_snapshot.hpp"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ambertide {

class ServiceNotifier {
public:
    // `socketAddress` is NOTIFY_SOCKET: a path, or "@name" in the abstract namespace; without
    // one, nothing is sent.
    explicit ServiceNotifier(std::optional<std::string> socketAddress);
    static ServiceNotifier fromEnvironment();

    bool active() const { return address.has_value(); }
    // Sends one notification ("READY=1", "STATUS=...", "WATCHDOG=1", lines joined by "\n");
    // false when it could not be sent.
    bool send(const std::string& state) const;

private:
    std::optional<std::string> address;
};

// How often the watchdog wants to hear from this process: WATCHDOG_USEC, when WATCHDOG_PID is
// unset or names `self`; none when the watchdog is off.
std::optional<std::chrono::microseconds>
watchdogInterval(const std::optional<std::string>& watchdogUsec,
                 const std::optional<std::string>& watchdogPid, pid_t self);

// The watchdog's interval for this process, from its variables in the environment.
std::optional<std::chrono::microseconds> watchdogFromEnvironment();

// The unit's status line: "Resolume connected · 3 queued · 1 live · LAN :41238".
std::string serviceStatus(const ShowSnapshot& snapshot, std::optional<std::uint16_t> lanPort);

// How often a running show tells the service manager it is alive and how it is doing: every two
// seconds, or at half the watchdog's interval when that is shorter.
std::chrono::microseconds heartbeatTick(std::optional<std::chrono::microseconds> watchdog);
// One beat: "WATCHDOG=1" with the watchdog on, and "STATUS=" + `now` when it reads differently
// from `shown`, which it then becomes; empty when there is nothing to send.
std::string heartbeatMessage(bool watchdog, std::string now, std::string& shown);

// Waits on the calling thread for one of `stopSignals` (blocked in every thread) and returns it.
// Meanwhile, under a service manager, it sends the watchdog's keep-alive at half its interval
// and the status line whenever `status` reads differently: a stuck main loop stops both.
int waitForStop(const sigset_t& stopSignals, const ServiceNotifier& notifier,
                const std::function<std::string()>& status);

} // namespace ambertide
