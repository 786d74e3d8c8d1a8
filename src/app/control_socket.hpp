#pragma once
// The running show's control socket: commands run by the same user on this computer reach the
// show of a data directory through it. A Unix socket in a folder of the data directory that only
// this user may enter (0700, the socket 0600); connections from any other user are closed
// unanswered. One request per connection, a line of JSON each way.

#include <atomic>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

namespace ambertide {

class ControlSocket {
public:
    // Answers one request; runs on the socket's own thread, one request at a time.
    using Handler = std::function<nlohmann::json(const nlohmann::json& request)>;

    // Listens on `root`'s control socket, replacing a stale one: the caller holds the
    // directory's instance lock. Fails with std::system_error.
    ControlSocket(const std::filesystem::path& root, Handler handler);
    // Stops answering and removes the socket.
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // Sends `request` to the show listening on `root` and returns its answer; none when no show
    // answers there.
    static std::optional<nlohmann::json> ask(const std::filesystem::path& root,
                                             const nlohmann::json& request);

private:
    void serve();
    void answer(int connection);

    std::filesystem::path path;
    Handler handler;
    int listener = -1;
    int wake[2] = {-1, -1};
    std::thread thread;
};

} // namespace ambertide
