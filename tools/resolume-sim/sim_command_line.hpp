#pragma once
// The command line of ambertide-resolume-sim. Pure functions.

#include "resolume-sim/resolume_sim.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ambertide {

struct SimCommandLine {
    ResolumeSimOptions options{.port = 8080};
    std::vector<std::pair<std::string, int>> routeLatencies; // route, milliseconds
    std::vector<std::pair<std::string, int>> routeStatuses;  // route, HTTP status
    bool ignoreConnect = false;
    bool stuckOpen = false;
    std::optional<int> restartAfterMs;
    std::optional<int> refuseAfterMs;
    int refuseForMs = 0; // 0 = until SIGUSR2
    bool help = false;
    bool version = false;
};

// What --help prints.
std::string simUsage();

// Fails with std::invalid_argument naming the bad option. Options take "--name VALUE" and
// "--name=VALUE", through the same parser as the program's.
SimCommandLine parseSimCommandLine(const std::vector<std::string>& args);

} // namespace ambertide
