#pragma once
// The service manager's end of its notification protocol: a datagram socket bound at an address,
// as systemd binds NOTIFY_SOCKET, reading what a show tells it.

#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ambertide::testing {

class NotifyListener {
public:
    // `address`: a path, or "@name" in the abstract namespace.
    explicit NotifyListener(const std::string& address) {
        descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un target{};
        target.sun_family = AF_UNIX;
        address.copy(target.sun_path, address.size());
        if (address.front() == '@') {
            target.sun_path[0] = '\0';
        }
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
        EXPECT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&target), length), 0);
    }
    ~NotifyListener() { ::close(descriptor); }
    NotifyListener(const NotifyListener&) = delete;
    NotifyListener& operator=(const NotifyListener&) = delete;

    // The next datagram, or nothing within a generous wait.
    std::optional<std::string> next() const { return receive(60000); }
    // A datagram already waiting, without waiting for one.
    std::optional<std::string> waiting() const { return receive(0); }
    // Reads datagrams until one contains `wanted`; false when none did.
    bool until(const std::string& wanted) const {
        for (int tries = 0; tries < 1000; ++tries) {
            const auto got = next();
            if (!got) {
                return false;
            }
            if (got->find(wanted) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    std::optional<std::string> receive(int waitMs) const {
        pollfd ready{descriptor, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) != 1) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t got = ::recv(descriptor, buffer, sizeof buffer, 0);
        return got < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, got));
    }

    int descriptor = -1;
};

} // namespace ambertide::testing
