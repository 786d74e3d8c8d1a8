// The client against the stand-in over real loopback HTTP.

#include "core/errors.hpp"
#include "resolume-sim/resolume_sim.hpp"
#include "resolume/file_url.hpp"
#include "resolume/resolume_rest_client.hpp"
#include "resolume_test_support.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <thread>

namespace ambertide {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using testing::TempDir;
using testing::waitFor;

// How long a read may wait for the stand-in: well over what it takes on a loaded machine under
// the sanitizers, since only the timeout test is about timing.
constexpr int ANSWER_MS = 20000;

// Runs the client against a sim of its own for each test. The target lambda counts its calls,
// which lets a test check how often the client asks where to connect. Members are built in
// declaration order, so the sim, the counter and then the client; the client goes first on
// destruction, while what its lambda refers to still exists.
class ResolumeRestClientTest : public ::testing::Test {
protected:
    ResolumeRestClientTest()
        : sim(testing::smallComposition(10, 2)), client([this] {
              ++targetCalls;
              return ResolumeTarget{sim.host(), sim.port()};
          }) {
        sim.start();
    }

    std::string base() const { return sim.baseUrl() + "/api/v1"; }

    // Error has to be named by the caller, while Call is deduced. The exception is returned as a
    // copy so that its fields can be checked after the handler has ended. An exception of another
    // type passes through and fails the test. When nothing is thrown there is no Error to return,
    // so the failure is recorded and a logic_error ends the test.
    template <typename Error, typename Call> Error failure(Call call) {
        try {
            call();
        } catch (const Error& error) {
            return error;
        }
        ADD_FAILURE() << "expected a failure";
        throw std::logic_error("no failure");
    }

    TempDir dir;
    ResolumeSim sim;
    std::atomic<int> targetCalls{0};
    ResolumeRestClient client;
};

TEST(ResolumeRestClientUrl, JoinsHostPortAndPath) {
    // No sim is needed, since url() only builds text and "H" is never connected to.
    ResolumeRestClient client([] { return ResolumeTarget{"H", 8080}; });
    EXPECT_EQ(client.url("/product"), "http://H:8080/api/v1/product");
    EXPECT_EQ(client.url(""), "http://H:8080/api/v1");
}

TEST_F(ResolumeRestClientTest, ReadsTheProduct) {
    EXPECT_EQ(client.getProduct(ANSWER_MS), (ResolumeProduct{"Arena", 7, 23, 2, 51094}));
    // One entry, so reading the product costs exactly one request.
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/api/v1/product");
    EXPECT_EQ(log[0].body, "");
    for (const char* header : {"Content-Type", "Cookie", "Authorization", "Expect"}) {
        EXPECT_FALSE(log[0].hasHeader(header)) << header;
    }
}

TEST_F(ResolumeRestClientTest, ReadsLayersAndClips) {
    auto path = dir.write("card.png");
    // These calls on the sim change its state directly, so the reads below do not depend on the
    // client's own writes.
    sim.loadNow(2, 1, path);
    sim.connectNow(2, 1);
    sim.patchLayerNow(
        2, {{"name", {{"value", "Wide Wall"}}}, {"transition", {{"duration", {{"value", 1.5}}}}}});

    auto layer = client.getLayer(2, ANSWER_MS);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->name, "Wide Wall");
    EXPECT_EQ(layer->opacity, 1.0);
    EXPECT_FALSE(layer->bypassed);
    EXPECT_EQ(layer->transitionSeconds, 1.5);
    EXPECT_EQ(layer->autopilotTarget, "Off");
    ASSERT_EQ(layer->clips.size(), 3u);
    EXPECT_EQ(layer->clips[0].id, sim.clipId(2, 1));
    EXPECT_EQ(layer->clips[0].name, "card");
    EXPECT_EQ(layer->clips[0].connected, "Connected");
    EXPECT_EQ(layer->clips[0].filePath, path);
    EXPECT_TRUE(layer->clips[0].position);
    // The neighbouring slot was never loaded: it has an id, but its name, file path and position
    // are empty.
    EXPECT_EQ(layer->clips[1], (ClipInfo{sim.clipId(2, 2), "", "Empty", {}, {}}));

    auto clip = client.getClip(2, 1, ANSWER_MS);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->id, sim.clipId(2, 1));
    EXPECT_EQ(clip->filePath, path);
    auto active = client.getActiveClip(2);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->id, sim.clipId(2, 1));
    EXPECT_EQ(sim.requests("active-clip").at(0).path, "/api/v1/composition/layers/2/clips/active");
}

TEST_F(ResolumeRestClientTest, NotFoundIsEmptyForReads) {
    // Layer 10 and clip 9 lie outside the four layers of three clips. Layer 1 does exist, but
    // nothing is connected in it, which also counts as not found.
    EXPECT_FALSE(client.getLayer(10, ANSWER_MS));
    EXPECT_FALSE(client.getClip(1, 9, ANSWER_MS));
    EXPECT_FALSE(client.getActiveClip(1));
    // The thumbnail and the writes pass a 404 on.
    auto error = failure<ResolumeHttpError>([&] { client.getClipThumbnail(42); });
    EXPECT_EQ(error.status(), 404);
    // The client names the path without /api/v1, while the server's own text, appended after the
    // status, has it in full.
    EXPECT_EQ(std::string(error.what()),
              "Resolume GET /composition/clips/by-id/42/thumbnail failed: 404 The requested "
              "resource '/api/v1/composition/clips/by-id/42/thumbnail' was not found on this "
              "server.");
    EXPECT_EQ(failure<ResolumeHttpError>([&] { client.connectClip(9, 1); }).status(), 404);
}

TEST_F(ResolumeRestClientTest, ActiveClipThatIsNotAClipIsEmpty) {
    // All four arrive with status 200: an object without an id, an array, text that is not JSON,
    // and an id of the wrong type. Here they mean "no active clip", whereas getLayer and getClip
    // throw ResolumeDecodeError for an answer they cannot decode.
    for (const char* body : {R"({"active":true})", "[]", "not json", R"({"id":"1"})"}) {
        sim.setRouteStatus("active-clip", 200, body, "application/json");
        EXPECT_FALSE(client.getActiveClip(1)) << body;
    }
    // A failing status is still an error; only a 404 or an unusable 200 counts as empty.
    sim.setRouteStatus("active-clip", 503, "busy");
    EXPECT_EQ(failure<ResolumeHttpError>([&] { client.getActiveClip(1); }).status(), 503);
}

TEST_F(ResolumeRestClientTest, ErrorStatusCarriesATrimmedExcerpt) {
    struct Case {
        std::string body;
        std::string message;
    };
    // The expected message is this prefix, a space and at most 200 characters of the body, with
    // the ends trimmed afterwards. The first case therefore keeps three spaces after 500: the
    // separator and the body's own two.
    const std::string prefix = "Resolume GET /composition/layers/10 failed: 500";
    // Blank and empty bodies leave the prefix alone, and so does a body that is not valid UTF-8.
    // In the last case the cut at 200 keeps the 199 y's and one of the two spaces, and trimming
    // then removes that space.
    const Case cases[] = {
        // Only the ends of the whole message are trimmed.
        {"  Internal trouble \r\n", prefix + "   Internal trouble"},
        {std::string(1000, 'x'), prefix + " " + std::string(200, 'x')},
        {" \n\t ", prefix},
        {"", prefix},
        {"bad \xff byte", prefix},
        {[] {
             // An é takes two bytes in UTF-8, so these 300 characters are 600 bytes. The expected
             // text keeps 200 of them, or 400 bytes: the limit counts characters, and a cut never
             // splits one.
             std::string s;
             for (int i = 0; i < 300; ++i) {
                 s += "é";
             }
             return s;
         }(),
         prefix + " " +
             [] {
                 std::string s;
                 for (int i = 0; i < 200; ++i) {
                     s += "é";
                 }
                 return s;
             }()},
        {std::string(199, 'y') + "  \u00a0tail", prefix + " " + std::string(199, 'y')},
    };
    for (const auto& c : cases) {
        // Each call replaces the previous answer. The fault also comes before the lookup, so layer
        // 10, which does not exist, gives 500 and not 404.
        sim.setRouteStatus("layer", 500, c.body);
        auto error = failure<ResolumeHttpError>([&] { client.getLayer(10, ANSWER_MS); });
        EXPECT_EQ(error.status(), 500);
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

TEST_F(ResolumeRestClientTest, WrongJsonFailsTheRead) {
    // Three ways to be wrong under status 200: a string where a bool belongs, a body that is not
    // JSON, and a product without its version numbers.
    sim.setRouteStatus("layer", 200, R"({"id":1,"bypassed":{"value":"yes"}})", "application/json");
    EXPECT_THROW(client.getLayer(1, ANSWER_MS), ResolumeDecodeError);
    sim.setRouteStatus("clip", 200, "<html>", "text/html");
    EXPECT_THROW(client.getClip(1, 1, ANSWER_MS), ResolumeDecodeError);
    sim.setRouteStatus("product", 200, R"({"name":"Arena"})", "application/json");
    EXPECT_THROW(client.getProduct(ANSWER_MS), ResolumeDecodeError);
}

TEST_F(ResolumeRestClientTest, TimeoutAndRefusalAreUnreachable) {
    // Far longer than either timeout below, so the client has to give up first.
    sim.setRouteLatency("product", std::chrono::seconds(30));
    // A timeout names how long it waited (at least the transfer's 50 ms).
    for (auto [timeoutMs, waited] : {std::pair{20, 50}, std::pair{100, 100}}) {
        // Asking for 20 waits 50, and the message and timeoutMs() both report the 50 that was
        // used, not the 20 that was asked for.
        auto timeout = failure<ResolumeUnreachableError>([&] { client.getProduct(timeoutMs); });
        EXPECT_EQ(timeout.kind(), ResolumeUnreachableError::Kind::Timeout);
        EXPECT_EQ(std::string(timeout.what()), "Resolume webserver is slow to answer (timed out "
                                               "after " +
                                                   std::to_string(waited) + " ms) (" + base() +
                                                   ")");
        EXPECT_EQ(timeout.timeoutMs(), waited);
        EXPECT_EQ(timeout.baseUrl(), base());
    }

    sim.refuseConnections();
    auto refused = failure<ResolumeUnreachableError>([&] { client.getLayer(1, ANSWER_MS); });
    EXPECT_EQ(refused.kind(), ResolumeUnreachableError::Kind::Unreachable);
    EXPECT_EQ(std::string(refused.what()),
              "Resolume webserver refused or unreachable (" + base() + ")");

    // The same client connects again once the port listens; a refusal leaves nothing behind that
    // has to be reset.
    sim.acceptConnections();
    EXPECT_TRUE(client.getLayer(1, ANSWER_MS));

    // Arena going away while a request waits drops it unanswered.
    sim.setRouteLatency("layer", std::chrono::seconds(30));
    // Filled on the other thread and read only after join(), so it needs no lock.
    std::optional<ResolumeUnreachableError> dropped;
    std::thread waiting([&] {
        try {
            client.getLayer(1, 20000);
        } catch (const ResolumeUnreachableError& error) {
            dropped = error;
        } catch (const std::exception&) {
        }
    });
    // The connection has to be open and waiting before the sim goes away; otherwise this would
    // repeat the plain refusal above.
    EXPECT_TRUE(waitFor([&] { return sim.requestsInFlight() == 1; }));
    sim.refuseConnections();
    waiting.join();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind(), ResolumeUnreachableError::Kind::Unreachable);
}

TEST(ResolumeRestClientTarget, UnparsableUrlFailsBeforeSending) {
    // A space in the host and a port above 65535 each make the URL invalid.
    for (auto target : {ResolumeTarget{"bad host", 8080}, ResolumeTarget{"127.0.0.1", 70000}}) {
        ResolumeRestClient client([&] { return target; });
        auto url = "http://" + target.host + ":" + std::to_string(target.port) + "/api/v1/product";
        try {
            client.getProduct(ANSWER_MS);
            ADD_FAILURE() << url;
        } catch (const ResolumeHttpError& error) {
            // Status 0 stands for no HTTP answer at all, since nothing was sent.
            EXPECT_EQ(error.status(), 0);
            EXPECT_EQ(std::string(error.what()), "Invalid Resolume URL: " + url);
        }
    }
}

TEST_F(ResolumeRestClientTest, AsksTheTargetBeforeEveryRequest) {
    ResolumeSim other(testing::smallComposition(10, 2));
    other.start();
    std::atomic<int> port{sim.port()};
    // The port is changed between two requests of one client. Each sim then logs one request, so
    // the target is not remembered from the first.
    ResolumeRestClient moving([&] { return ResolumeTarget{"127.0.0.1", port.load()}; });
    moving.getProduct(ANSWER_MS);
    port = other.port();
    moving.getProduct(ANSWER_MS);
    EXPECT_EQ(sim.requests().size(), 1u);
    EXPECT_EQ(other.requests().size(), 1u);

    client.getProduct(ANSWER_MS);
    client.getLayer(1, ANSWER_MS);
    // Two requests give two calls, so building the client in the fixture asked for no target.
    EXPECT_EQ(targetCalls.load(), 2);
}

TEST_F(ResolumeRestClientTest, OpenFileSendsTheFileUrlAsPlainText) {
    // The space and the é force escaping: a space becomes %20, and é becomes its two UTF-8 bytes,
    // %C3%A9.
    auto path = dir.write("My Cards é.png");
    client.openFile(1, 2, path);
    auto open = sim.requests("open");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].path, "/api/v1/composition/layers/1/clips/2/open");
    EXPECT_EQ(open[0].contentType, "text/plain");
    EXPECT_EQ(open[0].body, toFileUrl(path));
    EXPECT_THAT(open[0].body, HasSubstr("My%20Cards%20%C3%A9.png"));
    // The open is only acknowledged at first and the file loads later, hence the polling.
    ASSERT_TRUE(waitFor([&] { return client.getClip(1, 2, ANSWER_MS)->filePath == path; }));

    auto missing = failure<ResolumeHttpError>(
        [&] { client.openFile(1, 2, (dir.path() / "missing.png").string()); });
    EXPECT_EQ(missing.status(), 400);
    EXPECT_EQ(std::string(missing.what()),
              "Resolume POST /composition/layers/1/clips/2/open failed: 400 The given clip URL is "
              "invalid");
}

TEST_F(ResolumeRestClientTest, ConnectClipPostsNoBody) {
    // The slot has to hold a clip, because connecting an empty one changes nothing.
    sim.loadNow(3, 2, dir.write("card.png"));
    client.connectClip(3, 2);
    auto connect = sim.requests("connect");
    ASSERT_EQ(connect.size(), 1u);
    EXPECT_EQ(connect[0].method, "POST");
    EXPECT_EQ(connect[0].path, "/api/v1/composition/layers/3/clips/2/connect");
    EXPECT_EQ(connect[0].body, "");
    // Not merely empty: no content type was sent.
    EXPECT_FALSE(connect[0].contentType);
    EXPECT_TRUE(waitFor([&] { return client.getClip(3, 2, ANSWER_MS)->connected == "Connected"; }));
}

TEST_F(ResolumeRestClientTest, SetLayerPutsCompactJson) {
    json patch = {{"name", {{"value", "Wide Wall"}}},
                  {"bypassed", {{"value", false}}},
                  {"video", {{"opacity", {{"value", 1}}}}}};
    client.setLayer(1, patch);
    auto put = sim.requests("set-layer");
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(put[0].method, "PUT");
    EXPECT_EQ(put[0].path, "/api/v1/composition/layers/1");
    EXPECT_EQ(put[0].contentType, "application/json");
    EXPECT_EQ(put[0].body, patch.dump());
    // Indented JSON, or a space after each colon, would raise this count above one.
    EXPECT_EQ(std::count(put[0].body.begin(), put[0].body.end(), ' '), 1); // in "Wide Wall"
    EXPECT_EQ(client.getLayer(1, ANSWER_MS)->name, "Wide Wall");
}

TEST_F(ResolumeRestClientTest, SetLayerRefusesPatchesJsonCannotCarry) {
    // JSON has no number for NaN or infinity, and dump() would write null in their place; it
    // throws on bytes that are not UTF-8. The last three are valid JSON but not objects, so they
    // cannot be a layer patch.
    const json patches[] = {
        {{"video", {{"opacity", {{"value", std::nan("")}}}}}},
        {{"x", std::numeric_limits<double>::infinity()}},
        {{"name", {{"value", "bad \xff byte"}}}},
        json::array({1, 2}),
        json("text"),
        json(nullptr),
    };
    for (const auto& patch : patches) {
        try {
            client.setLayer(1, patch);
            ADD_FAILURE() << "accepted a patch";
        } catch (const ShowError& error) {
            EXPECT_EQ(error.kind(), ShowError::Kind::BadRequest);
            EXPECT_EQ(std::string(error.what()), "Invalid layer patch");
        }
    }
    // Every patch was refused before a request went out.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ResolumeRestClientTest, FetchesClipThumbnails) {
    sim.loadNow(1, 1, dir.write("card.png"));
    auto thumbnail = client.getClipThumbnail(sim.clipId(1, 1));
    EXPECT_EQ(thumbnail.contentType, "image/png");
    // The eight-byte signature that starts every PNG file.
    EXPECT_EQ(thumbnail.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(sim.requests("thumbnail").at(0).path,
              "/api/v1/composition/clips/by-id/" + std::to_string(sim.clipId(1, 1)) + "/thumbnail");

    // The content type comes from the answer and is not assumed to be PNG.
    sim.setRouteStatus("thumbnail", 200, "raw", "image/jpeg");
    EXPECT_EQ(client.getClipThumbnail(1), (ClipThumbnail{"raw", "image/jpeg"}));
}

TEST_F(ResolumeRestClientTest, ReusesConnectionsAcrossRequests) {
    for (int i = 0; i < 5; ++i) {
        client.getProduct(ANSWER_MS);
    }
    // remotePort is the client's end of the connection. A second connection open beside the first
    // would show another port, so one distinct value over five requests means the connection was
    // reused.
    std::set<int> ports;
    for (const auto& request : sim.requests()) {
        ports.insert(request.remotePort);
    }
    EXPECT_EQ(ports.size(), 1u);
}

TEST_F(ResolumeRestClientTest, ServesManyThreadsAtOnce) {
    // The short delay makes requests from different threads overlap.
    sim.setRouteLatency("layer", std::chrono::milliseconds(5));
    constexpr int THREADS = 16;
    constexpr int EACH = 8;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) {
                try {
                    // Spreads the threads over layers 1 to 4: thread 3 starts at 1 + 3 % 4 = 4 and
                    // goes on to 1 + 4 % 4 = 1. An exception leaving a thread would end the whole
                    // program, so it is swallowed here and shows up as a missing count in good.
                    auto layer = client.getLayer(1 + (t + i) % 4, ANSWER_MS);
                    good += layer && layer->clips.size() == 3 ? 1 : 0;
                } catch (const std::exception&) {
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 16 threads of 8 requests make 128, each with a full layer. The log must hold the same
    // number, so none was sent twice.
    EXPECT_EQ(good.load(), THREADS * EACH);
    EXPECT_EQ(sim.requests().size(), static_cast<std::size_t>(THREADS * EACH));
}

} // namespace
} // namespace ambertide
