// The stand-in's own behaviour, checked with an HTTP client that is not the product's.

#include "resolume-sim/resolume_sim.hpp"
#include "resolume-sim/sim_png.hpp"
#include "resolume_test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

namespace ambertide {
namespace {

using nlohmann::json;
using testing::TempDir;
using testing::waitFor;

// The order matters: a clip's "connected" parameter reports an index into this list, such as 0 for
// "Empty" and 3 for "Connected".
constexpr const char* CONNECTED_OPTIONS[] = {"Empty", "Disconnected", "Previewing", "Connected",
                                             "Connected & previewing"};

// Gives each test a running sim, a plain HTTP client and a temporary directory. Tests act over
// HTTP through get() and post(), and look at the result through the sim's own JSON or a further
// HTTP read. The ...Now calls put the sim into a state at once, while opens and connects sent over
// HTTP take effect after their 204, which is why those checks poll with waitFor.
class ResolumeSimTest : public ::testing::Test {
protected:
    ResolumeSimTest() : sim(testing::smallComposition(20, 5)) {
        sim.start();
        // Made after start(), with the port the sim reports once it is listening.
        http = std::make_unique<httplib::Client>(sim.host(), sim.port());
    }

    static std::string api(const std::string& path) { return "/api/v1" + path; }

    // The Result is empty when no answer arrived, so it has to be tested before its status or body
    // is read through it.
    httplib::Result post(const std::string& path, const std::string& body,
                         const char* type = "text/plain") {
        return http->Post(api(path).c_str(), body, type);
    }
    httplib::Result get(const std::string& path) { return http->Get(api(path).c_str()); }
    std::string connected(int layer, int clip) {
        // Read from the sim directly, not over HTTP, so polling it adds nothing to the request
        // log.
        return sim.clipJson(layer, clip)["connected"]["value"];
    }
    // Adds no percent-escapes, so callers pass plain paths or append the escaped part themselves.
    // An absolute path brings the third slash.
    std::string fileUrl(const std::string& path) { return "file://" + path; }
    // A loaded clip may be connected or not; "Empty" is the one value that means no clip.
    bool loaded(int layer, int clip) { return connected(layer, clip) != "Empty"; }

    TempDir dir;
    ResolumeSim sim;
    std::unique_ptr<httplib::Client> http;
};

// Every parameter leaf carries the envelope keys.
void expectEnvelopes(const json& object, const std::string& where) {
    // Layers and clips carry different subsets of these keys, so one that is absent is skipped and
    // not reported.
    for (const char* key : {"name", "selected", "connected", "bypassed", "master"}) {
        if (object.contains(key)) {
            const auto& leaf = object[key];
            EXPECT_TRUE(leaf.contains("valuetype") && leaf["id"].is_number_integer() &&
                        leaf.contains("value"))
                << where << "." << key;
        }
    }
}

TEST_F(ResolumeSimTest, AnswersReadsLikeArena) {
    struct Case {
        std::string path;
        int status;
        std::string contentType;
    };
    // Layers and clips count from 1, so 0 is as unknown as 999 or a name. The bare collections,
    // "/composition/layers" and ".../clips", have no answer of their own, and the active clip is a
    // 404 while nothing plays.
    const Case cases[] = {
        {"/product", 200, "application/json"},
        {"/composition", 200, "application/json"},
        {"/composition/layers/1", 200, "application/json"},
        {"/composition/layers/1/clips/2", 200, "application/json"},
        {"/composition/layers/0", 404, "text/plain"},
        {"/composition/layers/999", 404, "text/plain"},
        {"/composition/layers/x", 404, "text/plain"},
        {"/composition/layers/1/clips/4", 404, "text/plain"},
        {"/composition/layers/1/clips/active", 404, "text/plain"},
        {"/composition/layers", 404, "text/plain"},
        {"/composition/layers/1/clips", 404, "text/plain"},
        {"/composition/clips/by-id/1", 404, "text/plain"},
        {"/composition/thumbnail/dummy", 200, "image/png"},
    };
    for (const auto& c : cases) {
        auto res = get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.contentType) << c.path;
        // Sent with errors too, not just with successful answers.
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*") << c.path;
        if (c.status == 404) {
            EXPECT_EQ(res->body, "The requested resource '/api/v1" + c.path +
                                     "' was not found on this server.");
        }
    }
}

TEST_F(ResolumeSimTest, ProductLayerAndEmptySlotShapes) {
    auto product = json::parse(get("/product")->body);
    EXPECT_EQ(product, json::parse(R"({"name":"Arena","major":7,"minor":23,"micro":2,
                                      "revision":51094})"));

    auto layer = json::parse(get("/composition/layers/1")->body);
    EXPECT_TRUE(layer["id"].is_number_integer());
    // An unnamed layer carries this literal text, not its number.
    EXPECT_EQ(layer["name"]["value"], "Layer #");
    EXPECT_EQ(layer["bypassed"]["value"], false);
    EXPECT_EQ(layer["video"]["opacity"]["value"], 1.0);
    EXPECT_EQ(layer["transition"]["duration"]["value"], 0.0);
    EXPECT_EQ(layer["autopilot"]["target"]["value"], "Off");
    EXPECT_EQ(layer["autopilot"]["target"]["options"][0], "Off");
    EXPECT_TRUE(layer["active_clip"].is_null());
    expectEnvelopes(layer, "layer");
    ASSERT_EQ(layer["clips"].size(), 3u);

    auto slot = json::parse(get("/composition/layers/1/clips/2")->body);
    // Clip 2 on its own is identical to element 1 of the layer's zero-based array.
    EXPECT_EQ(slot, layer["clips"][1]);
    EXPECT_EQ(slot["name"]["value"], "");
    EXPECT_EQ(slot["connected"]["value"], "Empty");
    EXPECT_EQ(slot["connected"]["index"], 0);
    EXPECT_EQ(slot["connected"]["options"], json(CONNECTED_OPTIONS));
    EXPECT_EQ(slot["thumbnail"]["last_update"], "0");
    // By default an empty slot leaves the section out; emptySectionsNull, tested below, makes it
    // null instead.
    EXPECT_FALSE(slot.contains("video"));
    expectEnvelopes(slot, "clip");

    // Layers and clips keep distinct ids.
    EXPECT_NE(layer["clips"][0]["id"], layer["clips"][1]["id"]);
    EXPECT_NE(json::parse(get("/composition/layers/2")->body)["id"], layer["id"]);
}

TEST(ResolumeSimOptionsTest, EmptySlotsCanCarryNullSections) {
    ResolumeSimOptions options;
    options.layers = 1;
    options.clips = 1;
    options.emptySectionsNull = true;
    ResolumeSim sim(options);
    auto slot = sim.clipJson(1, 1);
    // contains() has to come first: on a non-const json object, operator[] inserts a null for an
    // absent key, so is_null() alone would pass without the section.
    EXPECT_TRUE(slot.contains("video") && slot["video"].is_null());
    EXPECT_TRUE(slot.contains("transport") && slot["transport"].is_null());
}

TEST_F(ResolumeSimTest, OpenLoadsAsynchronouslyFromARawFileUrl) {
    // A load delay long enough that the acknowledged state is seen before the loaded one.
    ResolumeSim slow(testing::smallComposition(400, 5));
    slow.start();
    auto path = dir.write("my card é.png");
    // Escaped by hand, so that the sim's decoding is checked against a known spelling and not
    // against the client's own encoder.
    auto url = "file://" + dir.path().string() + "/my%20card%20%C3%A9.png";
    auto res = httplib::Client(slow.host(), slow.port())
                   .Post("/api/v1/composition/layers/1/clips/1/open", url, "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);
    EXPECT_EQ(res->body, "");
    EXPECT_EQ(slow.clipJson(1, 1)["connected"]["value"], "Empty"); // acknowledged only

    // The 204 says only that the URL was accepted; the clip appears after the load delay.
    ASSERT_TRUE(waitFor([&] { return slow.clipJson(1, 1)["connected"]["value"] != "Empty"; }));
    auto clip = slow.clipJson(1, 1);
    EXPECT_EQ(clip["connected"]["value"], "Disconnected");
    EXPECT_EQ(clip["connected"]["index"], 1);
    // The name is the decoded file name without its extension, while the path below keeps it.
    EXPECT_EQ(clip["name"]["value"], "my card é");
    EXPECT_EQ(clip["video"]["fileinfo"]["path"], path);
    EXPECT_EQ(clip["transport"]["position"]["max"], 5000.0);
    // The thumbnail follows the file, one load delay later.
    EXPECT_EQ(clip["thumbnail"]["last_update"], "0");
    ASSERT_TRUE(waitFor([&] { return slow.clipJson(1, 1)["thumbnail"]["last_update"] != "0"; }));
}

TEST_F(ResolumeSimTest, OpenRefusesWhatArenaRefuses) {
    auto path = dir.write("card.png");
    struct Case {
        std::string path;
        std::string body;
        int status;
    };
    // The 400s are a missing file, a bare path without a scheme, a path that does not exist here,
    // a broken escape and a foreign scheme. The 404s use a valid file, so only the unknown layer
    // or clip can be at fault.
    const Case cases[] = {
        {"/composition/layers/1/clips/1/open", fileUrl((dir.path() / "missing.png").string()), 400},
        {"/composition/layers/1/clips/1/open", "/plain/path.png", 400},
        {"/composition/layers/1/clips/1/open", "file:///C:/Show/x.png", 400},
        {"/composition/layers/1/clips/1/open", fileUrl(path) + "%zz", 400},
        {"/composition/layers/1/clips/1/open", "http://example.com/x.png", 400},
        {"/composition/layers/9/clips/1/open", fileUrl(path), 404},
        {"/composition/layers/1/clips/9/open", fileUrl(path), 404},
        // Acknowledged and loads nothing, like Arena.
        {"/composition/layers/1/clips/1/open", "\"" + fileUrl(path) + "\"", 204},
    };
    for (const auto& c : cases) {
        auto res = post(c.path, c.body);
        ASSERT_TRUE(res) << c.body;
        EXPECT_EQ(res->status, c.status) << c.body;
        if (c.status == 400) {
            EXPECT_EQ(res->body, "The given clip URL is invalid");
        }
    }
    // A later load finishing proves the quoted one never will.
    ASSERT_EQ(post("/composition/layers/2/clips/1/open", fileUrl(path))->status, 204);
    ASSERT_TRUE(waitFor([&] { return loaded(2, 1); }));
    EXPECT_EQ(connected(1, 1), "Empty");
}

TEST_F(ResolumeSimTest, OpenLoadsSources) {
    ASSERT_EQ(post("/composition/layers/1/clips/1/open", "source:///video/Checkered/12")->status,
              204);
    ASSERT_TRUE(waitFor([&] { return loaded(1, 1); }));
    auto clip = sim.clipJson(1, 1);
    // The name comes from the "Checkered" part of the URL, not from the 12 at its end. A source
    // has no file behind it, so fileinfo is null.
    EXPECT_EQ(clip["name"]["value"], "Checkered");
    EXPECT_TRUE(clip["video"]["fileinfo"].is_null());
}

TEST_F(ResolumeSimTest, FileNamesThatAreNotUtf8KeepReadsWorking) {
    // The byte 0xFF never occurs in UTF-8, and a JSON library that insists on UTF-8 throws when it
    // writes such a string out.
    dir.write("bad\xff.png");
    ASSERT_EQ(
        post("/composition/layers/1/clips/1/open", fileUrl(dir.path().string()) + "/bad%FF.png")
            ->status,
        204);
    // Read over HTTP and not through clipJson(), because turning the name into response text is
    // the step that could fail.
    auto layer = [&] { return get("/composition/layers/1"); };
    ASSERT_TRUE(waitFor(
        [&] { return json::parse(layer()->body)["clips"][0]["connected"]["value"] != "Empty"; }));
    EXPECT_EQ(layer()->status, 200);
}

TEST_F(ResolumeSimTest, ConnectClickPressAndRelease) {
    // Loaded in advance, because a connect on an empty slot has no effect.
    sim.loadNow(1, 1, dir.write("a.png"));
    sim.loadNow(1, 2, dir.write("b.png"));
    sim.loadNow(2, 1, dir.write("c.png"));

    // A release alone does nothing; a later click elsewhere shows it has been handled.
    EXPECT_EQ(post("/composition/layers/1/clips/1/connect", "false", "application/json")->status,
              204);
    EXPECT_EQ(post("/composition/layers/2/clips/1/connect", "")->status, 204);
    ASSERT_TRUE(waitFor([&] { return connected(2, 1) == "Connected"; }));
    EXPECT_EQ(connected(1, 1), "Disconnected");

    // An empty body without a content type is a full click, and does the same as the empty text
    // body above.
    EXPECT_EQ(post("/composition/layers/1/clips/1/connect", "", "")->status, 204);
    ASSERT_TRUE(waitFor([&] { return connected(1, 1) == "Connected"; }));
    auto layer = sim.layerJson(1);
    EXPECT_EQ(layer["active_clip"]["id"], sim.clipId(1, 1));
    EXPECT_EQ(layer["clips"][0]["connected"]["index"], 3);
    auto active = get("/composition/layers/1/clips/active");
    ASSERT_EQ(active->status, 200);
    EXPECT_EQ(json::parse(active->body)["id"], sim.clipId(1, 1));

    // Press connects too; other bodies are not understood.
    EXPECT_EQ(post("/composition/layers/1/clips/2/connect", "true", "application/json")->status,
              204);
    ASSERT_TRUE(waitFor([&] { return connected(1, 2) == "Connected"; }));
    // A body that is not understood is a 400, while a layer that does not exist is a 404.
    EXPECT_EQ(post("/composition/layers/1/clips/2/connect", "maybe")->status, 400);
    EXPECT_EQ(post("/composition/layers/5/clips/1/connect", "")->status, 404);
}

TEST_F(ResolumeSimTest, ConnectReleasesThePreviousClipAfterTheFade) {
    for (int layer : {1, 2}) {
        sim.loadNow(layer, 1, dir.write("a.png"));
        sim.loadNow(layer, 2, dir.write("b.png"));
        sim.connectNow(layer, 1);
    }
    // Layer 1 keeps the default duration of 0 while layer 2 gets ten seconds, so the same steps on
    // both show the effect of the fade alone.
    sim.patchLayerNow(2, {{"transition", {{"duration", {{"value", 10.0}}}}}});

    for (int layer : {1, 2}) {
        post("/composition/layers/" + std::to_string(layer) + "/clips/2/connect", "");
    }
    // Waiting for both new clips shows that both connects have been handled before the old clips
    // are examined.
    ASSERT_TRUE(waitFor([&] { return connected(1, 2) == "Connected"; }));
    ASSERT_TRUE(waitFor([&] { return connected(2, 2) == "Connected"; }));
    // No fade: the previous clip goes at once. A ten-second fade keeps it connected meanwhile.
    EXPECT_EQ(connected(1, 1), "Disconnected");
    EXPECT_EQ(connected(2, 1), "Connected");
    // The active clip is already the new one, although the old one still reads "Connected" during
    // the fade.
    EXPECT_EQ(sim.layerJson(2)["active_clip"]["id"], sim.clipId(2, 2));
}

TEST_F(ResolumeSimTest, ConnectOnAnEmptySlotChangesNothing) {
    sim.loadNow(2, 1, dir.write("a.png"));
    // Acknowledged like any other connect. The later one on layer 2 serves as a marker: once it
    // shows, this one has been handled as well.
    EXPECT_EQ(post("/composition/layers/1/clips/3/connect", "")->status, 204);
    post("/composition/layers/2/clips/1/connect", "");
    ASSERT_TRUE(waitFor([&] { return connected(2, 1) == "Connected"; }));
    EXPECT_EQ(connected(1, 3), "Empty");
    EXPECT_EQ(get("/composition/layers/1/clips/active")->status, 404);
}

TEST_F(ResolumeSimTest, ClearDisconnectsAfterTheFade) {
    sim.loadNow(1, 1, dir.write("a.png"));
    sim.connectNow(1, 1);
    // A short fade that is not zero, so the clip is released a little after the clear and not with
    // it.
    sim.patchLayerNow(1, {{"transition", {{"duration", {{"value", 0.02}}}}}});
    EXPECT_EQ(post("/composition/layers/1/clear", "")->status, 204);
    // The active clip is gone at once, without waiting for the fade; the clip's own "connected"
    // value follows later, hence the polling below.
    EXPECT_EQ(get("/composition/layers/1/clips/active")->status, 404);
    ASSERT_TRUE(waitFor([&] { return connected(1, 1) == "Disconnected"; }));
}

// Arena's transport runs on every loaded clip, so a moving position does not mean "live".
TEST_F(ResolumeSimTest, PositionAdvancesConnectedOrNot) {
    sim.loadNow(1, 1, dir.write("a.png"));
    sim.loadNow(1, 2, dir.write("b.png"));
    sim.connectNow(1, 1);
    auto position = [&](int clip) {
        return sim.clipJson(1, clip)["transport"]["position"]["value"].get<double>();
    };
    // Clip 1 is connected and clip 2 is not, yet both positions have to move past their first
    // reading.
    for (int clip : {1, 2}) {
        double first = position(clip);
        ASSERT_TRUE(waitFor([&] { return position(clip) > first; })) << clip;
    }
    EXPECT_EQ(connected(1, 2), "Disconnected");
}

TEST_F(ResolumeSimTest, PutLayerAppliesWhatFitsAndIgnoresTheRest) {
    struct Case {
        std::string body;
        int status;
        std::string pointer; // into the layer answer
        json expected;
    };
    // The cases share one layer and run in order, so a value that is ignored must leave what an
    // earlier case set. Opacity goes to 0.5, stays there for the string "0.7", and becomes 1.0 for
    // 7, which is limited to the top of the range. "Sideways" is not an autopilot option, so
    // "Random" remains. A value that does not fit still answers 204; just malformed JSON or a body
    // that is not an object gives 400. Moving a case changes what its neighbours should expect.
    const Case cases[] = {
        {R"({"video":{"opacity":{"value":0.5}}})", 204, "/video/opacity/value", 0.5},
        {R"({"video":{"opacity":{"value":"0.7"}}})", 204, "/video/opacity/value", 0.5},
        {R"({"video":{"opacity":{"value":7}}})", 204, "/video/opacity/value", 1.0},
        {R"({"bypassed":{"value":true}})", 204, "/bypassed/value", true},
        {R"({"bypassed":{"value":"false"}})", 204, "/bypassed/value", true},
        {R"({"name":{"value":"Wide Wall"}})", 204, "/name/value", "Wide Wall"},
        {R"({"name":"Plain"})", 204, "/name/value", "Wide Wall"},
        {R"({"transition":{"duration":{"value":1.5}}})", 204, "/transition/duration/value", 1.5},
        {R"({"autopilot":{"target":{"value":"Random"}}})", 204, "/autopilot/target/value",
         "Random"},
        {R"({"autopilot":{"target":{"value":"Sideways"}}})", 204, "/autopilot/target/value",
         "Random"},
        {R"({"autopilot":{"target":{"value":"Off"}}})", 204, "/autopilot/target/value", "Off"},
        {R"({"video":{"mixer":{"Blend Mode":{"value":"Multiply"}}}})", 204,
         "/video/mixer/Blend Mode/value", "Multiply"},
        {R"({"unknown":{"value":1}})", 204, "/name/value", "Wide Wall"},
        {R"({"name":)", 400, "/name/value", "Wide Wall"},
        {R"(["name"])", 400, "/name/value", "Wide Wall"},
    };
    for (const auto& c : cases) {
        auto res = http->Put(api("/composition/layers/1").c_str(), c.body, "application/json");
        ASSERT_TRUE(res) << c.body;
        EXPECT_EQ(res->status, c.status) << c.body;
        // The pointer is looked up in the layer after the request, so an ignored or refused body
        // is checked for side effects too.
        EXPECT_EQ(sim.layerJson(1)[json::json_pointer(c.pointer)], c.expected) << c.body;
    }
    EXPECT_EQ(http->Put(api("/composition/layers/7").c_str(), "{}", "application/json")->status,
              404);
}

TEST_F(ResolumeSimTest, ThumbnailsByIdAndTimestamp) {
    // The files differ in content, so that their thumbnails can be told apart below.
    sim.loadNow(1, 1, dir.write("a.png", "first card"));
    sim.loadNow(1, 2, dir.write("b.png", "second card"));
    auto id = std::to_string(sim.clipId(1, 1));
    std::string stamp = sim.clipJson(1, 1)["thumbnail"]["last_update"];
    // "0" means no thumbnail yet; loadNow() leaves the clip with its thumbnail already made.
    ASSERT_NE(stamp, "0");

    auto png = get("/composition/clips/by-id/" + id + "/thumbnail");
    ASSERT_EQ(png->status, 200);
    EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(png->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The same picture is reached by id, by id with its current timestamp, and by position in the
    // layer.
    EXPECT_EQ(get("/composition/clips/by-id/" + id + "/thumbnail/" + stamp)->body, png->body);
    EXPECT_NE(get("/composition/layers/1/clips/2/thumbnail")->body, png->body);
    EXPECT_EQ(get("/composition/layers/1/clips/1/thumbnail")->body, png->body);

    // A timestamp other than the current one is not found, and neither is an unknown id.
    EXPECT_EQ(get("/composition/clips/by-id/" + id + "/thumbnail/12345")->status, 404);
    EXPECT_EQ(get("/composition/clips/by-id/42/thumbnail")->status, 404);
    // An empty slot answers the shared dummy.
    auto empty = get("/composition/clips/by-id/" + std::to_string(sim.clipId(1, 3)) + "/thumbnail");
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->body, get("/composition/thumbnail/dummy")->body);
}

TEST_F(ResolumeSimTest, ThumbnailIsTheLoadedPictureScaledDown) {
    // Reads the dimensions from the PNG itself: after the 8-byte signature come a 4-byte length
    // and the 4 letters IHDR, which puts the width at byte 16 and the height at byte 20, both
    // big-endian. Each char is cast to uint8_t first, since char may be signed: a width of 160
    // ends in byte 0xA0, which would otherwise turn into a negative number.
    auto size = [](const std::string& png) {
        auto u32 = [&](std::size_t at) {
            return (std::uint32_t(std::uint8_t(png.at(at))) << 24) |
                   (std::uint32_t(std::uint8_t(png.at(at + 1))) << 16) |
                   (std::uint32_t(std::uint8_t(png.at(at + 2))) << 8) |
                   std::uint8_t(png.at(at + 3));
        };
        return std::pair(u32(16), u32(20)); // IHDR width and height
    };
    sim.loadNow(1, 1, dir.write("red.png", detail::solidPng(640, 360, 255, 0, 0)));
    sim.loadNow(1, 2, dir.write("blue.png", detail::solidPng(640, 360, 0, 0, 255)));
    sim.loadNow(1, 3, dir.write("tiny.png", detail::solidPng(20, 10, 0, 0, 255)));
    auto red = get("/composition/layers/1/clips/1/thumbnail")->body;
    // 640 by 360 is reduced to a quarter, keeping its shape. The 20 by 10 picture below keeps its
    // size, so small ones are not enlarged.
    EXPECT_EQ(size(red), std::pair(160u, 90u));
    EXPECT_NE(get("/composition/layers/1/clips/2/thumbnail")->body, red);
    EXPECT_EQ(size(get("/composition/layers/1/clips/3/thumbnail")->body), std::pair(20u, 10u));
    // The size field is the PNG's length in bytes, not its dimensions.
    EXPECT_EQ(sim.clipJson(1, 1)["thumbnail"]["size"], red.size());
}

TEST_F(ResolumeSimTest, RouteFaultsReplaceAnswers) {
    sim.setRouteStatus("layer", 500, "Internal trouble");
    auto res = get("/composition/layers/1");
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(res->body, "Internal trouble");
    // A fault holds for its own route alone.
    EXPECT_EQ(get("/product")->status, 200);
    sim.clearRouteFaults();
    EXPECT_EQ(get("/composition/layers/1")->status, 200);
    // An unknown route name throws, so a misspelt one cannot leave a test running without its
    // fault.
    EXPECT_THROW(sim.setRouteLatency("nowhere", std::chrono::milliseconds(1)),
                 std::invalid_argument);
}

TEST_F(ResolumeSimTest, RefusesConnectionsAndListensAgainOnTheSamePort) {
    auto port = sim.port();
    sim.refuseConnections();
    EXPECT_FALSE(sim.accepting());
    // A new client is used for each try, so no connection kept from before can answer in place of
    // a new one.
    auto refused = httplib::Client(sim.host(), port).Get("/api/v1/product");
    EXPECT_FALSE(refused);
    sim.acceptConnections();
    EXPECT_EQ(sim.port(), port);
    EXPECT_EQ(httplib::Client(sim.host(), port).Get("/api/v1/product")->status, 200);
}

TEST_F(ResolumeSimTest, StopEndsRequestsWaitingOnLatency) {
    sim.setRouteLatency("product", std::chrono::minutes(5));
    std::thread waiting([&] { httplib::Client(sim.host(), sim.port()).Get("/api/v1/product"); });
    // The request has to be waiting inside the latency before stop() is called, or there would be
    // nothing to end.
    ASSERT_TRUE(waitFor([&] { return sim.requestsInFlight() == 1; }));
    sim.stop(); // returns instead of waiting out the latency
    waiting.join();
    EXPECT_EQ(sim.requestsInFlight(), 0);
}

TEST_F(ResolumeSimTest, ARestartKeepsTheCompositionWithNothingPlaying) {
    auto file = dir.write("a.png");
    sim.loadNow(1, 1, file);
    sim.connectNow(1, 1);
    sim.patchLayerNow(1, {{"name", {{"value", "Wide Wall"}}}});
    auto before = sim.layerJson(1);

    // For the five minutes given here the HTTP side answers with a default composition, while
    // layerJson() goes on showing the one that was kept. That is why "after" is read from the sim
    // and the later checks go through get().
    sim.restart(std::chrono::minutes(5));
    auto after = sim.layerJson(1);
    EXPECT_EQ(after["id"], before["id"]);
    EXPECT_EQ(after["name"]["value"], "Wide Wall");
    EXPECT_NE(after["name"]["id"], before["name"]["id"]); // parameter ids are per session
    EXPECT_TRUE(after["active_clip"].is_null());
    EXPECT_EQ(after["clips"][0]["id"], before["clips"][0]["id"]);
    // The clip is still loaded, but no longer connected.
    EXPECT_EQ(after["clips"][0]["connected"]["value"], "Disconnected");
    EXPECT_EQ(after["clips"][0]["video"]["fileinfo"]["path"], file);

    // Right after a restart Arena answers with a default composition for a while.
    auto layer = json::parse(get("/composition/layers/1")->body);
    EXPECT_NE(layer["id"], before["id"]);
    EXPECT_EQ(layer["name"]["value"], "Layer #");
    EXPECT_NE(layer["clips"][0]["id"], before["clips"][0]["id"]);
    EXPECT_EQ(layer["clips"][0]["connected"]["value"], "Empty");
    EXPECT_EQ(json::parse(get("/composition")->body)["name"]["value"], "");
    // The default composition has three layers where the kept one has four, so layer 4 is unknown
    // for now.
    EXPECT_EQ(get("/composition/layers/3")->status, 200);
    EXPECT_EQ(get("/composition/layers/4")->status, 404);
    // The id comes from the kept composition, so by-id reads, thumbnails and connects all miss
    // while the default one is served.
    auto byId = "/composition/clips/by-id/" + std::to_string(sim.clipId(1, 1));
    EXPECT_EQ(get(byId)->status, 404);
    EXPECT_EQ(get(byId + "/thumbnail")->status, 404);
    EXPECT_EQ(post(byId + "/connect", "")->status, 404);

    // Without a duration there is no default phase, and the kept composition is answered straight
    // away.
    sim.restart();
    EXPECT_EQ(get(byId)->status, 200); // the same ids after the restart
    EXPECT_EQ(get("/composition/layers/4")->status, 200);
    EXPECT_EQ(json::parse(get("/composition/layers/1")->body)["name"]["value"], "Wide Wall");
}

TEST_F(ResolumeSimTest, ANewCompositionEmptiesEverySlotWithNewIds) {
    sim.loadNow(1, 1, dir.write("a.png"));
    sim.connectNow(1, 1);
    sim.patchLayerNow(1, {{"name", {{"value", "Wide Wall"}}}});
    auto before = sim.layerJson(1);
    // Taken before the new composition, because clipId() would afterwards give the slot's new id.
    auto byId = "/composition/clips/by-id/" + std::to_string(sim.clipId(1, 1));

    sim.loadNewComposition();
    auto after = sim.layerJson(1);
    EXPECT_EQ(after["name"]["value"], "Layer #");
    EXPECT_TRUE(after["active_clip"].is_null());
    EXPECT_EQ(after["clips"][0]["connected"]["value"], "Empty");
    // Unlike a restart, which keeps clip ids, a new composition gives the slot another one, and
    // the old id is no longer found.
    EXPECT_NE(after["clips"][0]["id"], before["clips"][0]["id"]);
    EXPECT_EQ(get(byId)->status, 404);
}

TEST_F(ResolumeSimTest, IgnoredConnectsAndStuckOpensAreAcknowledged) {
    auto marker = dir.write("marker.png");
    sim.loadNow(1, 1, dir.write("a.png"));
    // Both are switched on before the posts and off again before the marker open, so just the two
    // requests in between are affected.
    sim.setConnectIgnored(true);
    sim.setOpenNeverLoads(true);
    EXPECT_EQ(post("/composition/layers/1/clips/1/connect", "")->status, 204);
    EXPECT_EQ(post("/composition/layers/1/clips/2/open", fileUrl(marker))->status, 204);

    // Later effects that do happen show the earlier ones were dropped.
    sim.setOpenNeverLoads(false);
    sim.setConnectIgnored(false);
    post("/composition/layers/2/clips/1/open", fileUrl(marker));
    ASSERT_TRUE(waitFor([&] { return loaded(2, 1); }));
    EXPECT_EQ(connected(1, 1), "Disconnected");
    EXPECT_EQ(connected(1, 2), "Empty");
}

TEST_F(ResolumeSimTest, LostRequestsAreAcknowledgedAndTheNextOnesTakeEffect) {
    auto marker = dir.write("marker.png");
    sim.loadNow(1, 1, dir.write("a.png"));
    // Without a count, one request is lost; the connects below lose two.
    sim.loseNextRequests("open");
    sim.loseNextRequests("connect", 2);
    // Two rounds send two opens and two connects. The first open is dropped and the second loads
    // the slot, while both connects are used up by the count of 2.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(post("/composition/layers/1/clips/2/open", fileUrl(marker))->status, 204);
        EXPECT_EQ(post("/composition/layers/1/clips/1/connect", "")->status, 204);
    }
    // The second open loads; both connects were lost.
    ASSERT_TRUE(waitFor([&] { return loaded(1, 2); }));
    EXPECT_EQ(connected(1, 1), "Disconnected");
    // The count is spent, so this third connect is the first to take effect.
    EXPECT_EQ(post("/composition/layers/1/clips/1/connect", "")->status, 204);
    EXPECT_TRUE(waitFor([&] { return connected(1, 1) == "Connected"; }));
    EXPECT_THROW(sim.loseNextRequests("nowhere"), std::invalid_argument);
}

TEST_F(ResolumeSimTest, LogsEveryRequest) {
    // Neither request succeeds: the file does not exist and the second path is unknown. Both are
    // logged all the same, each with the status it was given.
    post("/composition/layers/1/clips/1/open", "file:///nowhere.png");
    get("/nothing/here");
    auto log = sim.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/api/v1/composition/layers/1/clips/1/open");
    EXPECT_EQ(log[0].route, "open");
    EXPECT_EQ(log[0].contentType, "text/plain");
    EXPECT_EQ(log[0].body, "file:///nowhere.png");
    EXPECT_EQ(log[0].status, 400);
    // Asked for in lower case although the client writes Content-Type, so header names are matched
    // without regard to case.
    EXPECT_TRUE(log[0].hasHeader("content-type"));
    EXPECT_GT(log[0].remotePort, 0);
    // A path that matches no known route is still logged, under the name "other".
    EXPECT_EQ(log[1].route, "other");
    EXPECT_EQ(log[1].status, 404);
    // With a route name the log is filtered to that route's requests.
    EXPECT_EQ(sim.requests("open").size(), 1u);
    sim.clearRequests();
    EXPECT_TRUE(sim.requests().empty());
}

} // namespace
} // namespace ambertide
