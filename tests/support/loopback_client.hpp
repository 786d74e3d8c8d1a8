// A blocking test client over real loopback sockets. Every read gives up after a few seconds so a
// fault fails the test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace ambertide::testing {

// A loopback port that nothing listens on at the moment it is asked for, for a program that binds
// it later. It lies below the kernel's ephemeral range (32768 and up), so the ports handed out to
// other tests' connections and port-0 listeners in the meantime never take it.
inline std::uint16_t freeLoopbackPort() {
    thread_local std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> below(20000, 32767);
    while (true) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(below(pick)));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free) {
            return ntohs(address.sin_port);
        }
    }
}

class LoopbackClient {
public:
    // `sourceV4`, when given, is the loopback address (127.x.y.z, host order) it connects from,
    // so that one test can speak as many addresses.
    explicit LoopbackClient(std::uint16_t port, bool ipv6 = false, std::uint32_t sourceV4 = 0) {
        fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            throw std::runtime_error("socket failed");
        }
        if (sourceV4 != 0) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            source.sin_addr.s_addr = htonl(sourceV4);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
                ::close(fd);
                throw std::runtime_error("bind failed");
            }
        }
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int result = -1;
        if (ipv6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(port);
            address.sin6_addr = in6addr_loopback;
            result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        if (result != 0) {
            ::close(fd);
            throw std::runtime_error("connect failed");
        }
    }
    ~LoopbackClient() { ::close(fd); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                throw std::runtime_error("send failed");
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    // One whole response (head and Content-Length body), or none when the server closed first.
    std::optional<std::string> readResponse() {
        std::size_t headEnd = 0;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            if (!readMore()) {
                return std::nullopt;
            }
        }
        std::size_t length = 0;
        const std::size_t at = pending.find("Content-Length: ");
        if (at != std::string::npos && at < headEnd) {
            length = std::stoul(pending.substr(at + 16));
        }
        while (pending.size() < headEnd + 4 + length) {
            if (!readMore()) {
                return std::nullopt;
            }
        }
        std::string response = pending.substr(0, headEnd + 4 + length);
        pending.erase(0, response.size());
        return response;
    }

    // Reads until `count` occurrences of `marker` have arrived in total; false when the stream
    // ends.
    bool readUntil(std::string_view marker, std::size_t count) {
        while (occurrences(marker) < count) {
            if (!readMore()) {
                return false;
            }
        }
        return true;
    }

    // True when the server closed (or reset) the connection with no further bytes.
    bool closedByServer() {
        try {
            while (readMore()) {
            }
        } catch (const std::runtime_error&) {
            return errno == ECONNRESET && pending.empty();
        }
        return eof && pending.empty();
    }

    std::string pending;

private:
    std::size_t occurrences(std::string_view marker) const {
        std::size_t found = 0;
        for (std::size_t at = pending.find(marker); at != std::string::npos;
             at = pending.find(marker, at + marker.size())) {
            ++found;
        }
        return found;
    }

    bool readMore() {
        char chunk[65536];
        const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
        if (received <= 0) {
            eof = received == 0;
            if (received < 0) {
                throw std::runtime_error(std::string("read failed: ") + std::strerror(errno));
            }
            return false;
        }
        pending.append(chunk, static_cast<std::size_t>(received));
        return true;
    }

    int fd = -1;
    bool eof = false;
};

// Whether something accepts a connection on the loopback port now.
inline bool acceptsConnections(std::uint16_t port) {
    try {
        LoopbackClient probe(port);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace ambertide::testing
