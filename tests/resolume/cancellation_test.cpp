// A request in flight ends when its stop token is triggered.

#include "resolume-sim/resolume_sim.hpp"
#include "resolume/curl_session.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace ambertide {
namespace {

using detail::CurlSession;
using detail::HttpResult;
using testing::waitFor;

TEST(ResolumeCancellation, StopEndsARequestInFlight) {
    ResolumeSim sim;
    sim.start();
    // Longer than the request's own 20 s timeout, so no reply can end the request before the stop
    // does.
    sim.setRouteLatency("product", std::chrono::seconds(30));
    CurlSession session;
    std::stop_source stop;
    HttpResult result;
    std::chrono::steady_clock::duration took{};
    // The thread writes result and took, which may be read here only after join.
    std::thread request([&] {
        auto start = std::chrono::steady_clock::now();
        result = session.perform({"GET", sim.baseUrl() + "/api/v1/product", {}, {}, 20000},
                                 stop.get_token());
        took = std::chrono::steady_clock::now() - start;
    });
    // Stopping before the request has reached the simulator would test the case of a token stopped
    // beforehand instead.
    ASSERT_TRUE(waitFor([&] { return sim.requestsInFlight() == 1; }));
    auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    request.join();
    auto ended = std::chrono::steady_clock::now() - stopped;
    EXPECT_EQ(result.outcome, HttpResult::Outcome::Failed);
    // Generous: the point is that it ends long before its 20 s timeout.
    EXPECT_LT(ended, std::chrono::seconds(1));
    // This spans the whole call, including the wait before the stop, and stays below the 20 s
    // timeout so that a timeout cannot pass for a cancellation.
    EXPECT_LT(took, std::chrono::seconds(10));

    // The session stays usable.
    sim.clearRouteFaults();
    // A default stop token can never be triggered, and with the latency cleared the same route
    // answers within 2 s.
    auto next = session.perform({"GET", sim.baseUrl() + "/api/v1/product", {}, {}, 2000}, {});
    EXPECT_EQ(next.outcome, HttpResult::Outcome::Response);
    EXPECT_EQ(next.status, 200);
}

TEST(ResolumeCancellation, AStoppedTokenSendsNothing) {
    ResolumeSim sim;
    sim.start();
    CurlSession session;
    std::stop_source stop;
    stop.request_stop();
    auto result =
        session.perform({"GET", sim.baseUrl() + "/api/v1/product", {}, {}, 2000}, stop.get_token());
    EXPECT_EQ(result.outcome, HttpResult::Outcome::Failed);
    // The failed outcome alone could also come from a request cut short; the simulator's empty log
    // shows that none arrived.
    EXPECT_TRUE(sim.requests().empty());
}

} // namespace
} // namespace ambertide
