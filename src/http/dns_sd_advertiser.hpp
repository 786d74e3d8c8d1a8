// DNS-SD advertisement of one service through the Avahi daemon.
// Owned by the server; construction never waits for the daemon: all Avahi work runs on Avahi's
// own thread. Without a reachable daemon it logs one line and the service goes unadvertised.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ambertide {

class DnsSdAdvertiser {
public:
    DnsSdAdvertiser(std::string type, std::optional<std::string> name,
                    std::map<std::string, std::string> txtRecord, std::uint16_t port);
    ~DnsSdAdvertiser(); // withdraws the service

    DnsSdAdvertiser(const DnsSdAdvertiser&) = delete;
    DnsSdAdvertiser& operator=(const DnsSdAdvertiser&) = delete;

    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace ambertide
