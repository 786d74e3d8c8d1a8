#pragma once
// The demo show's Resolume: the bundled stand-in, in this process, on a free loopback port, with
// Arena's delays and a composition that the default slot mapping validates against. Owned by the
// launch for the whole run; the stand-in serves on its own threads and never calls back.

#include "resolume-sim/resolume_sim.hpp"

#include <string>
#include <utility>

namespace ambertide {

class DemoResolume {
public:
    // Starts serving; fails with std::runtime_error when no loopback port can be bound.
    DemoResolume();

    // Where the client is pointed instead of the configured Resolume.
    std::pair<std::string, int> target() const;
    // The one line that says where it listens.
    std::string listeningLine() const;

private:
    ResolumeSim sim;
};

} // namespace ambertide
