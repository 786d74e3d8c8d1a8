// How long a request may take: its timeout, and its end when its task's stop token is triggered.

#include "core/concurrency.hpp"
#include "resolume-sim/resolume_sim.hpp"
#include "resolume/curl_session.hpp"
#include "resolume/resolume_rest_client.hpp"
#include "resolume_test_support.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace ambertide {
namespace {

using testing::waitFor;

// Each pair is the timeout asked for and the one used: 20, 0 and -5 all become 50, and 60000
// becomes 30000, so zero or a negative number never means "no limit".
TEST(ResolumeTimeout, AtLeastFiftyMillisecondsAtMostThirtySeconds) {
    const std::pair<long, long> cases[] = {{20, 50},     {0, 50},        {-5, 50},      {50, 50},
                                           {1500, 1500}, {30000, 30000}, {60000, 30000}};
    for (auto [asked, used] : cases) {
        EXPECT_EQ(detail::requestTimeoutMs(asked), used) << asked;
    }
}

class ResolumeCancellation : public ::testing::Test {
protected:
    // The lambda reads host and port when a request asks for them, so the client can be built
    // before sim.start().
    ResolumeCancellation() : client([this] { return ResolumeTarget{sim.host(), sim.port()}; }) {
        sim.start();
    }

    // Declared before the client, so it is destroyed after it and outlives the lambda's use of it.
    ResolumeSim sim;
    ResolumeRestClient client;
};

TEST_F(ResolumeCancellation, StopEndsARequestInFlight) {
    // Longer than the 20 s timeout below, so no answer can end the request before the stop does.
    sim.setRouteLatency("layer", std::chrono::seconds(30));
    std::stop_source stop;
    std::optional<ResolumeUnreachableError> error;
    std::thread request([&] {
        StopTokenScope scope(stop.get_token());
        try {
            client.getLayer(1, 20000);
        } catch (const ResolumeUnreachableError& e) {
            error = e;
        }
    });
    // Stopping before the request is in flight would exercise the case of AStoppedTaskSendsNothing
    // instead.
    ASSERT_TRUE(waitFor([&] { return sim.requestsInFlight() == 1; }));
    stop.request_stop();
    request.join();
    // Unreachable rather than timed out: the stop ended it, not its timeout; bench/ measures how
    // soon.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResolumeUnreachableError::Kind::Unreachable);
    EXPECT_EQ(std::string(error->what()),
              "Resolume webserver refused or unreachable (" + sim.baseUrl() + "/api/v1)");

    // The client stays usable.
    sim.clearRouteFaults();
    EXPECT_TRUE(client.getLayer(1, 2000));
}

TEST_F(ResolumeCancellation, AStoppedTaskSendsNothing) {
    std::stop_source stop;
    stop.request_stop();
    StopTokenScope scope(stop.get_token());
    EXPECT_THROW(client.getProduct(2000), ResolumeUnreachableError);
    // The empty log shows that the throw came before anything was sent.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ResolumeCancellation, TaskCancelEndsItsRequests) {
    sim.setRouteLatency("connect", std::chrono::seconds(30));
    // No StopTokenScope is opened here, so the cancel has to reach the request through Task
    // itself.
    Task<void> task([&] { client.connectClip(1, 1); });
    ASSERT_TRUE(waitFor([&] { return sim.requestsInFlight() == 1; }));
    task.cancel();
    EXPECT_THROW(task.get(), ResolumeUnreachableError);
}

} // namespace
} // namespace ambertide
