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
};

extern const char* const SIM_USAGE;

// Fails with std::invalid_argument naming the bad option.
SimCommandLine parseSimCommandLine(const std::vector<std::string>& args);

} // namespace ambertide
