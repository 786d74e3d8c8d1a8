#pragma once
// Resolume's OSC input: the connects of a send go out as one bundle in one UDP datagram, so Arena
// acts on both surfaces in the same frame (two REST connects land whenever each request does).

#include <optional>
#include <string>
#include <vector>

namespace ambertide {

struct OscConnect {
    int layer = 0;
    int clip = 0;
};

// Resolume's address of a clip's connect button.
std::string oscConnectAddress(int layer, int clip);

// Sends one bundle, to be acted on at once, with a press of every clip's connect. UDP says
// nothing of delivery: the answer is only whether the datagram left; absent when it did,
// otherwise why not.
std::optional<std::string> sendConnectBundle(const std::string& host, int port,
                                             const std::vector<OscConnect>& connects);

} // namespace ambertide
