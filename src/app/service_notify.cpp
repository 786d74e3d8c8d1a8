/*
 * Reports a running show to a service manager by datagrams over a Unix socket. A ServiceNotifier
 * keeps the checked address and opens a fresh socket for each message, so sending changes no
 * shared state. waitForStop ties the rest together: it derives a tick from the watchdog variables,
 * sleeps that long in sigtimedwait, and on a timeout builds a message from the status callback and
 * sends it. The text last shown lives in that loop, so an unchanged status isn't sent again.
 */
#include "app/service_notify.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ambertide {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

// The whole text must be a number: "12a" stops the parse early, "" and " 12" fail at once, and
// each gives none.
std::optional<std::int64_t> number(const std::string& text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

ServiceNotifier::ServiceNotifier(std::optional<std::string> socketAddress)
    : address(std::move(socketAddress)) {
    // The length must stay below sun_path's size, so that copying it into a zeroed sockaddr_un
    // leaves a final NUL. An address refused here leaves the notifier inactive.
    if (address && (address->empty() || address->size() >= sizeof(sockaddr_un::sun_path) ||
                    (address->front() != '/' && address->front() != '@'))) {
        address.reset();
    }
}

ServiceNotifier ServiceNotifier::fromEnvironment() {
    return ServiceNotifier(variable("NOTIFY_SOCKET"));
}

bool ServiceNotifier::send(const std::string& state) const {
    if (!address) {
        return false;
    }
    sockaddr_un target{};
    target.sun_family = AF_UNIX;
    address->copy(target.sun_path, address->size());
    if (target.sun_path[0] == '@') {
        target.sun_path[0] = '\0';
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return false;
    }
    // Counts just the address bytes, since in the abstract namespace trailing NULs would become
    // part of the name: "@show" gives five, a NUL and "show".
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address->size());
    const ssize_t sent = ::sendto(descriptor, state.data(), state.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&target), length);
    ::close(descriptor);
    return sent == static_cast<ssize_t>(state.size());
}

std::optional<std::chrono::microseconds>
watchdogInterval(const std::optional<std::string>& watchdogUsec,
                 const std::optional<std::string>& watchdogPid, pid_t self) {
    if (!watchdogUsec) {
        return std::nullopt;
    }
    // A PID that doesn't parse gives none, which differs from `self`, so the watchdog counts as
    // off.
    if (watchdogPid && number(*watchdogPid) != std::optional<std::int64_t>(self)) {
        return std::nullopt;
    }
    auto usec = number(*watchdogUsec);
    if (!usec || *usec <= 0) {
        return std::nullopt;
    }
    return std::chrono::microseconds(*usec);
}

std::optional<std::chrono::microseconds> watchdogFromEnvironment() {
    return watchdogInterval(variable("WATCHDOG_USEC"), variable("WATCHDOG_PID"), ::getpid());
}

std::string serviceStatus(const ShowSnapshot& snapshot, std::optional<std::uint16_t> lanPort) {
    std::size_t queued = 0;
    std::size_t live = 0;
    for (const auto& item : snapshot.items) {
        queued += item.status == QueueItemStatus::Queued ? 1 : 0;
        live += item.status == QueueItemStatus::Live ? 1 : 0;
    }
    std::string text("Resolume ");
    text.append(toText(snapshot.status.resolume))
        .append(" \u00b7 ")
        .append(std::to_string(queued))
        .append(" queued \u00b7 ")
        .append(std::to_string(live))
        .append(" live \u00b7 LAN ");
    if (lanPort) {
        text.append(":").append(std::to_string(*lanPort));
    } else {
        text.append("off");
    }
    return text;
}

std::chrono::microseconds heartbeatTick(std::optional<std::chrono::microseconds> watchdog) {
    using namespace std::chrono;
    // A 3 s watchdog gives 1.5 s, a 30 s one the 2 s cap. Half of 1 µs truncates to zero; the 1 ms
    // floor keeps the wait from spinning.
    return std::min<microseconds>(
        seconds(2), watchdog ? std::max<microseconds>(*watchdog / 2, milliseconds(1)) : seconds(2));
}

std::string heartbeatMessage(bool watchdog, std::string now, std::string& shown) {
    std::string message = watchdog ? "WATCHDOG=1" : "";
    if (now != shown) {
        message += (message.empty() ? "STATUS=" : "\nSTATUS=") + now;
        shown = std::move(now);
    }
    return message;
}

int waitForStop(const sigset_t& stopSignals, const ServiceNotifier& notifier,
                const std::function<std::string()>& status) {
    using namespace std::chrono;
    const auto watchdog = watchdogFromEnvironment();
    // With no address there is nothing to send, so this waits without a timeout and never calls
    // `status`.
    if (!notifier.active()) {
        int received = 0;
        sigwait(&stopSignals, &received);
        return received;
    }
    const microseconds tick = heartbeatTick(watchdog);
    std::string shown;
    for (;;) {
        const auto wait = duration_cast<nanoseconds>(tick);
        // tv_nsec must stay under one second, so 1.5 s is split into 1 s and 500000000 ns.
        timespec timeout{static_cast<time_t>(wait.count() / 1000000000),
                         static_cast<long>(wait.count() % 1000000000)};
        const int received = sigtimedwait(&stopSignals, nullptr, &timeout);
        if (received > 0) {
            return received;
        }
        // Reached on a timeout, and also when another signal interrupts the wait, which just
        // brings the beat forward.
        if (const std::string message = heartbeatMessage(watchdog.has_value(), status(), shown);
            !message.empty()) {
            notifier.send(message);
        }
    }
}

} // namespace ambertide
