/*
 * Feeds literal JSON to the decoders for clips, layers and product information and compares the
 * structs that come back. Together the cases fix one policy: an optional key that is absent or
 * null takes a default, unknown keys are ignored, and a value of the wrong type throws
 * ResolumeDecodeError. Clips are checked alone through mapClip and again nested in decodeLayer,
 * where one bad clip fails its layer.
 */
#include "resolume/resolume_wire.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

using nlohmann::json;

TEST(ResolumeWire, MapsClipsWithDefaultsForAbsentAndNull) {
    struct Case {
        const char* clip;
        ClipInfo expected;
    };
    // The first three rows must agree: a missing key, a null and a position without a value all
    // end in the same defaults, with "Empty" as the connected state. The id 1765224917762 does not
    // fit in 32 bits, and the last row shows that an integer position, 12, is accepted as 12.0.
    const Case cases[] = {
        {R"({"id":7})", {7, "", "Empty", std::nullopt, std::nullopt}},
        {R"({"id":7,"name":null,"connected":{"value":null},"transport":null,"video":null})",
         {7, "", "Empty", std::nullopt, std::nullopt}},
        {R"({"id":7,"video":{"fileinfo":null},"transport":{"position":{"id":1}}})",
         {7, "", "Empty", std::nullopt, std::nullopt}},
        {R"({"id":1765224917762,"name":{"valuetype":"ParamString","id":17,"value":"Clip1"},
             "connected":{"valuetype":"ParamState","id":18,"value":"Connected & previewing",
                          "index":4,"options":["Empty"]},
             "transport":{"position":{"value":127714.5,"min":0,"max":195239.979},"controls":null},
             "video":{"opacity":{"value":1},"fileinfo":{"path":"C:\\Show\\a.png","exists":true}},
             "thumbnail":{"last_update":"0"},"unknown":[1,2]})",
         {1765224917762, "Clip1", "Connected & previewing", "C:\\Show\\a.png", 127714.5}},
        {R"({"id":3,"transport":{"position":{"value":12}}})", {3, "", "Empty", std::nullopt, 12.0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapClip(json::parse(c.clip)), c.expected) << c.clip;
    }
}

TEST(ResolumeWire, MapsLayers) {
    auto minimal = decodeLayer(json::parse(R"({"id":5})"));
    // Only the id is required; a layer that doesn't mention bypassed counts as not bypassed.
    EXPECT_EQ(minimal, (LayerInfo{5, "", {}, std::nullopt, false, std::nullopt, std::nullopt}));

    // Keys such as mixer, options and active_clip have no place in LayerInfo and must not disturb
    // the decoding. The name keeps its "#" as sent, and the first clip gets the same defaults as a
    // clip mapped alone.
    auto full = decodeLayer(json::parse(R"({
        "id":1765224917300,
        "name":{"valuetype":"ParamString","id":1,"value":"Layer #"},
        "bypassed":{"valuetype":"ParamBoolean","id":2,"value":true},
        "video":{"opacity":{"valuetype":"ParamRange","id":3,"value":0.25},"mixer":{}},
        "transition":{"duration":{"value":2.5}},
        "autopilot":{"target":{"value":"Off","options":["Off","Random"]}},
        "clips":[{"id":1},{"id":2,"connected":{"value":"Connected"}}],
        "active_clip":{"id":2}})"));
    EXPECT_EQ(full, (LayerInfo{1765224917300,
                               "Layer #",
                               {{1, "", "Empty", std::nullopt, std::nullopt},
                                {2, "", "Connected", std::nullopt, std::nullopt}},
                               0.25,
                               true,
                               2.5,
                               "Off"}));
}

TEST(ResolumeWire, AWrongTypeFailsTheWholeAnswer) {
    // Unlike null, a wrong type is never replaced by a default: 5.5 is not truncated to an id, and
    // a bare true is not taken for a parameter object with a value. Even the id inside name is
    // checked, though LayerInfo doesn't keep it.
    const char* layers[] = {
        R"({})",
        R"({"id":"5"})",
        R"({"id":5.5})",
        R"({"id":5,"bypassed":{"value":"yes"}})",
        R"({"id":5,"bypassed":true})",
        R"({"id":5,"name":{"value":3}})",
        R"({"id":5,"name":{"id":"x","value":"a"}})",
        R"({"id":5,"video":[]})",
        R"({"id":5,"video":{"opacity":{"value":"1"}}})",
        R"({"id":5,"transition":{"duration":{"value":false}}})",
        R"({"id":5,"autopilot":{"target":{"value":0}}})",
        R"({"id":5,"clips":{}})",
        R"({"id":5,"clips":[{"id":1},{"name":{"value":"no id"}}]})",
        R"({"id":5,"clips":[{"id":1,"video":{"fileinfo":{"path":1}}}]})",
        R"({"id":5,"clips":[{"id":1,"transport":{"position":{"value":"0"}}}]})",
        R"([])",
    };
    for (const char* layer : layers) {
        EXPECT_THROW(decodeLayer(json::parse(layer)), ResolumeDecodeError) << layer;
    }
}

TEST(ResolumeWire, ProductNeedsEveryKey) {
    EXPECT_EQ(decodeProduct(json::parse(
                  R"({"name":"Arena","major":7,"minor":23,"micro":2,"revision":51094,"x":1})")),
              (ResolumeProduct{"Arena", 7, 23, 2, 51094}));
    // A missing revision, a fractional major and a null name each throw, so product fields have no
    // defaults.
    for (const char* product : {R"({"name":"Arena","major":7,"minor":23,"micro":2})",
                                R"({"name":"Arena","major":7.5,"minor":23,"micro":2,"revision":1})",
                                R"({"name":null,"major":7,"minor":23,"micro":2,"revision":1})"}) {
        EXPECT_THROW(decodeProduct(json::parse(product)), ResolumeDecodeError) << product;
    }
    // A body that isn't JSON at all surfaces as the same exception type as a badly typed one.
    EXPECT_THROW(parseAnswer("<html>"), ResolumeDecodeError);
}

} // namespace
} // namespace ambertide
