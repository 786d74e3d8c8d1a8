#pragma once
// Helpers shared by the Resolume tests: a small stand-in composition.

#include "resolume-sim/resolume_sim.hpp"
#include "test_support.hpp"

namespace ambertide::testing {

// A small composition (four layers of three slots) with short load and connect delays.
inline ResolumeSimOptions smallComposition(int loadDelayMs, int connectDelayMs) {
    ResolumeSimOptions options;
    options.layers = 4;
    options.clips = 3;
    options.loadDelayMs = loadDelayMs;
    options.connectDelayMs = connectDelayMs;
    return options;
}

} // namespace ambertide::testing
