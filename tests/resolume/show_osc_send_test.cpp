// Sending through Resolume's OSC input, against the stand-in's.

#include "show_test_support.hpp"

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ambertide {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::ShowFixture;

// A UDP port on loopback that takes datagrams and never acts on them, as an OSC input that is
// off. The test holds it for its whole run: a port merely closed could meanwhile be taken by a
// stand-in of another test running at the same time, which would then act on this test's bundle.
class DeafUdpPort {
public:
    // The port in address stays zero, so bind lets the kernel pick a free one, and getsockname
    // then writes the chosen number back into address.
    DeafUdpPort() : fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("no UDP port on loopback");
        }
        // The socket address holds the port in network byte order; config and log text need it in
        // host order.
        bound = ntohs(address.sin_port);
    }
    ~DeafUdpPort() { ::close(fd); }
    // A copy would close the same descriptor a second time, so copying is ruled out.
    DeafUdpPort(const DeafUdpPort&) = delete;
    DeafUdpPort& operator=(const DeafUdpPort&) = delete;
    int port() const { return bound; }

private:
    int fd;
    int bound = 0;
};

class ShowOscSend : public ShowFixture {
protected:
    ShowOscSend() {
        changeConfig([&](AppConfig& c) {
            c.triggerMode = TriggerMode::OscBundle;
            c.oscPort = sim.oscPort();
        });
    }
    std::pair<QueueItem, SendTimings> send(const std::string& id) {
        return controller->send(id, ShowController::Clock::now());
    }
    // The log line carries only the first eight characters of the id. No line and several lines
    // both give an empty string, so the EndsWith checks fail in either case.
    std::string sentLine(const QueueItem& item) {
        auto lines = loggedStartingWith("Sent " + item.id.substr(0, 8));
        return lines.size() == 1 ? lines[0] : std::string();
    }
};

TEST_F(ShowOscSend, BothConnectsGoInOneBundleAndRestConfirmsThem) {
    connect();
    auto item = createItem();
    // Drops the requests of the validation, so that the checks below see only what the send asked
    // for.
    sim.clearRequests();
    auto [live, timings] = send(item.id);
    // The active slot is an offset from zero while clips count from one: offset 2 is clip 3.
    int clip = 1 + static_cast<int>(*live.activeSlot);

    EXPECT_EQ(live.status, QueueItemStatus::Live);
    EXPECT_THAT(slotState(1, clip), ::testing::StartsWith("Connected"));
    EXPECT_THAT(slotState(2, clip), ::testing::StartsWith("Connected"));
    // No connect went through REST, yet clips were read there: that is how the send learned that
    // the bundle had worked.
    EXPECT_TRUE(sim.requests("connect").empty());
    EXPECT_FALSE(sim.requests("clip").empty());
    auto packets = sim.oscPackets();
    // Asserted, not expected, because packets[0] is read next.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(packets[0].bundle);
    std::vector<std::string> addresses;
    for (const auto& message : packets[0].messages) {
        EXPECT_TRUE(message.press);
        addresses.push_back(message.address);
    }
    EXPECT_THAT(addresses,
                ElementsAre("/composition/layers/1/clips/" + std::to_string(clip) + "/connect",
                            "/composition/layers/2/clips/" + std::to_string(clip) + "/connect"));
    // One datagram: both surfaces took it in the same instant.
    ASSERT_TRUE(sim.connectedAt(1, clip));
    EXPECT_EQ(sim.connectedAt(1, clip), sim.connectedAt(2, clip));

    EXPECT_EQ(timings.triggerMode, TriggerMode::OscBundle);
    EXPECT_TRUE(timings.positionSkewMs);
    EXPECT_THAT(sentLine(item), EndsWith(", via osc-bundle)"));
    EXPECT_TRUE(loggedStartingWith("OSC bundle").empty());
    EXPECT_TRUE(loggedStartingWith("Resolume did not act").empty());
}

TEST_F(ShowOscSend, AClosedOscPortFallsBackToRest) {
    DeafUdpPort off;
    int port = off.port();
    // Replaces the port set by the fixture, so the bundle goes to a socket that swallows it and
    // the send has to wait out its 250 ms.
    changeConfig([&](AppConfig& c) { c.oscPort = port; });
    connect();
    sim.closeOscInput();
    auto item = createItem();
    sim.clearRequests();
    auto [live, timings] = send(item.id);
    int clip = 1 + static_cast<int>(*live.activeSlot);

    EXPECT_EQ(live.status, QueueItemStatus::Live);
    EXPECT_THAT(slotState(1, clip), ::testing::StartsWith("Connected"));
    EXPECT_THAT(slotState(2, clip), ::testing::StartsWith("Connected"));
    // One REST connect for each layer takes the place of the unanswered bundle.
    EXPECT_EQ(sim.requests("connect").size(), 2u);
    EXPECT_EQ(logged("Resolume did not act on the OSC bundle to 127.0.0.1:" + std::to_string(port) +
                     " within 250 ms; connecting through REST (is Arena's OSC input on at that "
                     "port?)"),
              1);
    // The timings keep the configured mode, while the log line names the way that really connected
    // the clips.
    EXPECT_EQ(timings.triggerMode, TriggerMode::OscBundle);
    EXPECT_THAT(sentLine(item), EndsWith(", via rest)"));
}

TEST_F(ShowOscSend, TheOtherModesSendNoOsc) {
    for (auto mode : {TriggerMode::Rest, TriggerMode::Osc}) {
        SCOPED_TRACE(std::string(toText(mode)));
        changeConfig([&](AppConfig& c) { c.triggerMode = mode; });
        connect();
        auto item = createItem(std::string(toText(mode)));
        sim.clearRequests();
        send(item.id);
        EXPECT_EQ(sim.requests("connect").size(), 2u);
        EXPECT_TRUE(sim.oscPackets().empty());
        // The item just sent is live, and a second send is refused while another item is live, so
        // it is expired before the next mode.
        state->mutateStatus(item.id, QueueItemStatus::Expired, std::nullopt);
    }
}

} // namespace
} // namespace ambertide
