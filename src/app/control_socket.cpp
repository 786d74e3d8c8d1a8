#include "app/control_socket.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace ambertide {

namespace {

namespace fs = std::filesystem;

// A client that says nothing for this long is let go, so one stuck command never blocks others.
constexpr int REQUEST_TIMEOUT_MS = 5000;
// A settings save may wait on the store a while; a show that stays silent longer is stuck.
constexpr int ANSWER_TIMEOUT_MS = 30000;
// Answers hold the settings: a few kilobytes at most.
constexpr std::size_t MAX_LINE = 65536;

std::system_error lastError(const std::string& what) {
    return {errno, std::generic_category(), what};
}

fs::path folderOf(const fs::path& root) {
    return root / "control";
}

// The socket's address. A path too long for an address is reached through the folder's open
// descriptor instead, which `folder` keeps open for as long as the address is used.
sockaddr_un addressOf(const fs::path& socketPath, int& folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string text = socketPath.string();
    if (text.size() >= sizeof address.sun_path) {
        folder = ::open(socketPath.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            throw lastError("Cannot open " + socketPath.parent_path().string());
        }
        text = "/proc/self/fd/" + std::to_string(folder) + "/" + socketPath.filename().string();
    }
    text.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// Reads one line, or fails on silence, end of data or a line too long.
std::optional<std::string> readLine(int connection, int timeoutMs) {
    std::string text;
    char buffer[4096];
    while (text.find('\n') == std::string::npos) {
        pollfd ready{connection, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0) {
            return std::nullopt;
        }
        ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0 || text.size() + std::size_t(got) > MAX_LINE) {
            return std::nullopt;
        }
        text.append(buffer, std::size_t(got));
    }
    return text.substr(0, text.find('\n'));
}

bool writeAll(int connection, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t wrote = ::send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) {
            return false;
        }
        sent += std::size_t(wrote);
    }
    return true;
}

} // namespace

ControlSocket::ControlSocket(const fs::path& root, Handler answerer)
    : path(folderOf(root) / "socket"), handler(std::move(answerer)) {
    fs::create_directories(path.parent_path());
    // Also a folder made before with a wider mode.
    fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    fs::remove(path);
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        throw lastError("Cannot create the control socket");
    }
    int folder = -1;
    try {
        sockaddr_un address = addressOf(path, folder);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 8) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
            throw lastError("Cannot listen on " + path.string());
        }
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);
    } catch (...) {
        if (folder >= 0) {
            ::close(folder);
        }
        ::close(listener);
        throw;
    }
    if (folder >= 0) {
        ::close(folder);
    }
    thread = std::thread([this] { serve(); });
}

ControlSocket::~ControlSocket() {
    [[maybe_unused]] auto wrote = ::write(wake[1], "x", 1);
    thread.join();
    ::close(listener);
    ::close(wake[0]);
    ::close(wake[1]);
    std::error_code ignored;
    fs::remove(path, ignored);
}

void ControlSocket::serve() {
    for (;;) {
        pollfd ready[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (ready[1].revents != 0) {
            return;
        }
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        answer(connection);
        ::close(connection);
    }
}

void ControlSocket::answer(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::geteuid()) {
        return;
    }
    auto line = readLine(connection, REQUEST_TIMEOUT_MS);
    if (!line) {
        return;
    }
    nlohmann::json reply;
    try {
        reply = handler(nlohmann::json::parse(*line));
    } catch (const std::exception& error) {
        reply = {{"error", error.what()}};
    }
    writeAll(connection, reply.dump() + "\n");
}

std::optional<nlohmann::json> ControlSocket::ask(const fs::path& root,
                                                 const nlohmann::json& request) {
    const fs::path socketPath = folderOf(root) / "socket";
    int folder = -1;
    int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) {
        return std::nullopt;
    }
    std::optional<nlohmann::json> reply;
    try {
        sockaddr_un address = addressOf(socketPath, folder);
        if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            writeAll(connection, request.dump() + "\n")) {
            if (auto line = readLine(connection, ANSWER_TIMEOUT_MS)) {
                reply = nlohmann::json::parse(*line, nullptr, false);
                if (reply->is_discarded()) {
                    reply.reset();
                }
            }
        }
    } catch (const std::system_error&) {
    }
    if (folder >= 0) {
        ::close(folder);
    }
    ::close(connection);
    return reply;
}

} // namespace ambertide
