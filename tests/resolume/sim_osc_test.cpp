// The stand-in's OSC input, sent to with liblo directly rather than through the product.

#include "resolume_test_support.hpp"

#include <gtest/gtest.h>
#include <lo/lo.h>

namespace ambertide {
namespace {

using testing::waitFor;

// One row of the parameterised test. The messages may outnumber the connects, since some are
// expected to be received and have no effect.
struct OscCase {
    const char* name;
    bool bundle;
    std::vector<std::pair<std::string, int>> messages; // address and the number sent
    std::vector<std::pair<int, int>> connected;        // layer and clip that connect
};

class SimOscInputTest : public ::testing::TestWithParam<OscCase> {
protected:
    SimOscInputTest() : sim(withOsc()) {
        sim.start();
        // All twelve slots are loaded first, so a slot that stays unconnected does so because of
        // what was sent and not because it was empty.
        for (int layer = 1; layer <= 4; ++layer) {
            for (int clip = 1; clip <= 3; ++clip) {
                sim.loadNow(layer, clip, dir.write("card" + std::to_string(layer) + ".png"));
            }
        }
    }
    static ResolumeSimOptions withOsc() {
        auto options = testing::smallComposition(5, 5);
        options.oscPort = 0;
        return options;
    }
    // Sends the messages either in one bundle or as one packet each. The bundle is created in both
    // cases and simply stays empty when it is not used.
    void send(const OscCase& c) {
        lo_address address =
            lo_address_new(sim.host().c_str(), std::to_string(sim.oscPort()).c_str());
        lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
        for (const auto& [path, value] : c.messages) {
            lo_message message = lo_message_new();
            lo_message_add_int32(message, value);
            if (c.bundle) {
                // From here the message belongs to the bundle's recursive free below, so it must
                // not be freed on its own.
                lo_bundle_add_message(bundle, path.c_str(), message);
            } else {
                lo_send_message(address, path.c_str(), message);
                lo_message_free(message);
            }
        }
        if (c.bundle) {
            lo_send_bundle(address, bundle);
        }
        lo_bundle_free_recursive(bundle);
        lo_address_free(address);
    }

    testing::TempDir dir;
    ResolumeSim sim;
};

TEST_P(SimOscInputTest, ConnectsWhatItIsSent) {
    const auto& c = GetParam();
    send(c);
    // A bundle arrives as one packet however many messages it carries: two connects make one
    // packet bundled, but two when sent singly.
    std::size_t packets = c.bundle ? 1 : c.messages.size();
    // Sending gets no reply, so the test polls until the packets have been recorded.
    ASSERT_TRUE(waitFor([&] { return sim.oscPackets().size() == packets; }));
    auto received = sim.oscPackets();
    EXPECT_EQ(received.front().bundle, c.bundle);
    std::vector<std::string> addresses;
    for (const auto& packet : received) {
        for (const auto& message : packet.messages) {
            addresses.push_back(message.address);
        }
    }
    std::vector<std::string> sent;
    for (const auto& [path, value] : c.messages) {
        sent.push_back(path);
    }
    // Addresses are compared in order and include those that connect nothing, so an ignored
    // message must still be recorded.
    EXPECT_EQ(addresses, sent);

    for (const auto& [layer, clip] : c.connected) {
        // The bindings are copied into variables of the lambda because C++17 does not let a lambda
        // capture structured bindings directly.
        EXPECT_TRUE(waitFor([&, layer = layer, clip = clip] {
            return sim.clipJson(layer, clip)["connected"]["value"] == "Connected";
        })) << layer
            << "/" << clip;
    }
    // Walks the whole grid, so a connect that landed on a wrong slot is caught as well as one that
    // is missing.
    for (int layer = 1; layer <= 4; ++layer) {
        for (int clip = 1; clip <= 3; ++clip) {
            bool expected = std::find(c.connected.begin(), c.connected.end(),
                                      std::pair(layer, clip)) != c.connected.end();
            EXPECT_EQ(sim.connectedAt(layer, clip).has_value(), expected) << layer << "/" << clip;
        }
    }
    // Every connect of a bundle takes effect at the same instant.
    if (c.bundle && c.connected.size() == 2) {
        EXPECT_EQ(sim.connectedAt(c.connected[0].first, c.connected[0].second),
                  sim.connectedAt(c.connected[1].first, c.connected[1].second));
    }
}

// The release sends 0, which connects nothing. In the last case layer 9 lies beyond the four
// layers and "select" is no connect, so of three messages only 4/3 takes effect, and the two
// ignored ones must not spoil it.
INSTANTIATE_TEST_SUITE_P(
    Packets, SimOscInputTest,
    ::testing::Values(
        OscCase{"ABundleOfTwoConnects",
                true,
                {{"/composition/layers/1/clips/2/connect", 1},
                 {"/composition/layers/2/clips/2/connect", 1}},
                {{1, 2}, {2, 2}}},
        OscCase{"OneMessage", false, {{"/composition/layers/3/clips/1/connect", 1}}, {{3, 1}}},
        OscCase{"AReleaseOnly", false, {{"/composition/layers/1/clips/1/connect", 0}}, {}},
        OscCase{"WhatArenaHasNoClipFor",
                true,
                {{"/composition/layers/9/clips/1/connect", 1},
                 {"/composition/layers/1/clips/3/select", 1},
                 {"/composition/layers/4/clips/3/connect", 1}},
                {{4, 3}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Zero has two meanings here: as an option it asks for any free port, while as the result of
// oscPort() it says that the input is closed.
TEST(SimOscInput, IsClosedUnlessAskedForAndWhenClosed) {
    ResolumeSim without(testing::smallComposition(5, 5));
    without.start();
    EXPECT_EQ(without.oscPort(), 0);

    auto options = testing::smallComposition(5, 5);
    options.oscPort = 0;
    ResolumeSim with(options);
    with.start();
    EXPECT_GT(with.oscPort(), 0);
    with.closeOscInput();
    EXPECT_EQ(with.oscPort(), 0);
}

} // namespace
} // namespace ambertide
