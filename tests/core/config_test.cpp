/*
 * Checks how settings are validated, turned into an AppConfig, published and compared with a
 * patch. Validation is strict about ranges and formats and throws with a message, while appConfig
 * accepts whatever map it gets and replaces values it cannot use with defaults. The tests share no
 * state, but several rely on the same default values, such as a wall height of 909, so changing a
 * default means updating expectations in more than one of them.
 */
#include "core/config.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace ambertide {
namespace {

using nlohmann::json;

// Turns the outcome into a string so that tables can list it: empty means the patch was accepted.
// Only ConfigValidationError is caught, so another kind of exception fails the test instead of
// passing for a message.
std::string validationMessage(const json& patch) {
    try {
        validateConfigLikePatch(patch);
        return "";
    } catch (const ConfigValidationError& e) {
        return e.what();
    }
}

TEST(ValidateConfigLikePatch, TableOfPatches) {
    const std::string port = "Host must not include a port. Use the port fields separately.";
    struct Case {
        json patch;
        std::string message;
    };
    // Mostly pairs on either side of a limit, such as 8192 and 8193. Values of the wrong JSON type
    // pass here, for example 5 as a host or "12" as a layer; flaggedWords is the exception and
    // insists on a list of strings. The host is trimmed before it is checked, Unicode spaces
    // included, and "::1" is accepted although it contains colons. Rows with several bad keys fix
    // the precedence: host, then color, then PIN, and ranges last, so a wallClipCount of 0 beside
    // the PIN "12" reports the PIN.
    const Case cases[] = {
        {json::object(), ""},
        {{{"resolumeHost", "  "}}, "resolumeHost: must not be empty"},
        {{{"resolumeHost", "\u2003\n\u00a0"}}, "resolumeHost: must not be empty"},
        {{{"resolumeHost", "studio.local:8080"}}, port},
        {{{"resolumeHost", " studio.local:8080\n"}}, port},
        {{{"resolumeHost", "studio.local:８０"}}, port},
        {{{"resolumeHost", "::1"}}, ""},
        {{{"resolumeHost", "10.0.0.5"}}, ""},
        {{{"resolumeHost", 5}}, ""},
        {{{"textColor", "#FFF"}}, "Use a #RRGGBB color"},
        {{{"textColor", "#aBcDeF"}}, ""},
        {{{"textColor", "#GGGGGG"}}, "Use a #RRGGBB color"},
        {{{"textColor", "#FFFFFF\n"}}, "Use a #RRGGBB color"},
        {{{"textColor", 123456}}, ""},
        {{{"pin", "12"}}, "PIN must be 4 digits"},
        {{{"pin", "12345"}}, "PIN must be 4 digits"},
        {{{"pin", "0042"}}, ""},
        {{{"pin", "1234\n"}}, "PIN must be 4 digits"},
        {{{"pin", "1234\r\n"}}, "PIN must be 4 digits"},
        {{{"pin", "١٢٣٤"}}, ""},
        {{{"vjPin", "x"}}, ""},
        {{{"wallClipCount", 0}, {"pin", "12"}}, "PIN must be 4 digits"},
        {{{"textColor", "red"}, {"pin", "12"}, {"resolumeHost", "a:1"}}, port},
        {{{"wallWidth", 8193}}, "wallWidth: out of range"},
        {{{"wallWidth", 8192}}, ""},
        {{{"wallWidth", 99}}, "wallWidth: out of range"},
        {{{"wallWidth", 100}}, ""},
        {{{"wallHeight", 8193}}, "wallHeight: out of range"},
        {{{"fadeDurationMs", 0}}, ""},
        {{{"fadeDurationMs", 10001}}, "fadeDurationMs: out of range"},
        {{{"lanPort", 0}}, ""},
        {{{"lanPort", 65536}}, "lanPort: out of range"},
        {{{"resolumeRestPort", 0}}, "resolumeRestPort: out of range"},
        {{{"oscPort", 65535}}, ""},
        {{{"autoClearAfterMs", 0}}, "autoClearAfterMs: out of range"},
        {{{"wallLayer", 123456789}}, ""},
        {{{"screenLayer", 0}}, "screenLayer: out of range"},
        {{{"screenClipCount", 101}}, "screenClipCount: out of range"},
        {{{"maxUploadSizeBytes", 104857601}}, "maxUploadSizeBytes: out of range"},
        {{{"sessionDurationMinutes", -1}}, "sessionDurationMinutes: out of range"},
        {{{"wallLayer", "12"}}, ""},
        {{{"lanPort", 70000}, {"oscPort", 0}}, "oscPort: out of range"},
        {{{"lanPort", json::parse("18446744073709551615")}}, "lanPort: out of range"},
        {{{"minWallLetterHeight", 0}}, ""},
        {{{"minWallLetterHeight", 8192}}, ""},
        {{{"minWallLetterHeight", 8193}}, "minWallLetterHeight: out of range"},
        {{{"minWallLetterHeight", -1}}, "minWallLetterHeight: out of range"},
        {{{"flaggedWords", json::array({"beer", "Wein"})}}, ""},
        {{{"flaggedWords", json::array()}}, ""},
        {{{"flaggedWords", "beer"}}, "flaggedWords: must be a list of words"},
        {{{"flaggedWords", json::array({"beer", 3})}}, "flaggedWords: must be a list of words"},
        {{{"autoplayGapMs", 0}}, ""},
        {{{"autoplayGapMs", -1}}, "autoplayGapMs: out of range"},
        {{{"autoplayGapMs", 600001}}, "autoplayGapMs: out of range"},
    };
    for (const auto& c : cases) {
        // The dumped patch identifies the failing row, since many rows expect the same message.
        EXPECT_EQ(validationMessage(c.patch), c.message) << c.patch.dump();
    }
}

TEST(ValidateConfigLikePatch, RangesAreCheckedInTheirFixedOrder) {
    // Every key out of range at once; dropping the one reported reveals the next.
    const std::pair<const char*, std::int64_t> order[] = {
        {"resolumeRestPort", 0}, {"oscPort", 65536},          {"wallLayer", 0},
        {"screenLayer", 0},      {"wallClipCount", 101},      {"screenClipCount", 0},
        {"wallWidth", 99},       {"wallHeight", 8193},        {"fadeDurationMs", -1},
        {"autoClearAfterMs", 0}, {"maxUploadSizeBytes", 0},   {"sessionDurationMinutes", 0},
        {"lanPort", -1},         {"minWallLetterHeight", -1},
    };
    // A json object keeps its keys sorted by name, not in insertion order, so the order of the
    // reports can only come from the validator itself.
    json patch = json::object();
    for (const auto& [key, value] : order) {
        patch[key] = value;
    }
    // Each round expects the earliest key still present: resolumeRestPort first, then, once that
    // is erased, oscPort, and so on down the table.
    for (const auto& [key, value] : order) {
        EXPECT_EQ(validationMessage(patch), std::string(key) + ": out of range");
        patch.erase(key);
    }
    // By now every key has been erased, and an empty patch is valid.
    EXPECT_EQ(validationMessage(patch), "");
}

TEST(AppConfigFrom, FallbacksAndConversions) {
    json map = DEFAULTS();
    map["queueOrdering"] = "sideways";
    // Fractions are cut towards zero, giving 3999 here and -12 for the height below. The
    // conversion does not apply the validator's ranges, which is why a negative height survives
    // it.
    map["wallWidth"] = 3999.7;
    map["wallHeight"] = -12.9;
    // A number written as a string is not parsed, so the layer keeps its default of 10 instead of
    // becoming 12.
    map["wallLayer"] = "12";
    // Too large for a 64-bit integer: the default of 11 is used, not a clamped value.
    map["screenLayer"] = 1e300;
    map["textColor"] = 7;
    map["textOutline"] = "shadow";
    map["uploadsDir"] = "/data/uploads";
    AppConfig config = appConfig(map);
    EXPECT_EQ(config.queueOrdering, QueueOrdering::Newest);
    EXPECT_EQ(config.wallWidth, 3999);
    EXPECT_EQ(config.wallHeight, -12);
    EXPECT_EQ(config.wallLayer, 10);
    EXPECT_EQ(config.screenLayer, 11);
    EXPECT_EQ(config.textColor, "#FFFFFF");
    EXPECT_EQ(config.textOutline, TextOutline::Shadow);
    EXPECT_EQ(config.uploadsDir, "/data/uploads");
    EXPECT_EQ(config.cardsDir, "");

    // An empty map must give the same result as the built-in defaults, which keeps the two sources
    // of defaults in step. The lines after it pin a few values outright; 26214400 is 25 * 1024 *
    // 1024.
    AppConfig empty = appConfig(json::object());
    EXPECT_EQ(empty, AppConfig::defaults());
    EXPECT_EQ(empty.resolumeHost, "127.0.0.1");
    EXPECT_EQ(empty.maxUploadSizeBytes, 26214400);
    EXPECT_EQ(empty.pin, "");
}

TEST(Defaults, EveryKeyWithoutABuiltInPin) {
    // A new setting changes this count, and also the 27 expected of publicJSON if it is published.
    EXPECT_EQ(DEFAULTS().size(), 29u);
    json seed = seedDefaults();
    EXPECT_EQ(seed.size(), 29u);
    for (const char* key : {"pin", "vjPin"}) {
        // The conversion throws when the key is missing or holds no string. A PIN has to be text,
        // because a number would lose the leading zeros of one like 0042.
        std::string pin = seed[key];
        ASSERT_EQ(pin.size(), 4u);
        EXPECT_EQ(pin.find_first_not_of("0123456789"), std::string::npos);
    }
    // Fresh each time: 20 draws of two PINs are not all the same.
    bool differs = false;
    // Two evenly drawn PINs agree about once in 10000 tries, so twenty equal pairs in a row would
    // mean the generator repeats itself.
    for (int i = 0; i < 20 && !differs; ++i) {
        differs = randomPin() != randomPin();
    }
    EXPECT_TRUE(differs);
}

// The smallest legible letters: 0 stands for a tenth of the wall's height, which follows the
// wall; any other value is taken as it is. Phones get the setting to compare with.
TEST(LegibleWallLetters, DefaultFollowsTheWallAndASetValueStands) {
    const AppConfig defaults = AppConfig::defaults();
    EXPECT_EQ(DEFAULTS().at("minWallLetterHeight"), 0);
    EXPECT_EQ(defaults.publicJSON().at("minWallLetterHeight"), 0);
    struct Case {
        std::int64_t wallHeight;
        std::int64_t setting;
        std::int64_t legible;
    };
    // The tenth is rounded down, so 909 gives 90. A setting of 1 stays 1: only 0 selects the
    // derived height, and there is no lower bound on a set value.
    for (const Case& c : {Case{909, 0, 90}, Case{2000, 0, 200}, Case{100, 0, 10},
                          Case{909, 120, 120}, Case{909, 1, 1}}) {
        AppConfig config = defaults;
        config.wallHeight = c.wallHeight;
        config.minWallLetterHeight = c.setting;
        EXPECT_EQ(config.legibleWallLetterHeight(), c.legible) << c.wallHeight << " " << c.setting;
    }
}

// Approval and autoplay start off; the word list starts empty and keeps only trimmed words.
TEST(ShowFlowSettings, DefaultsAndTheWordList) {
    const AppConfig defaults = AppConfig::defaults();
    EXPECT_FALSE(defaults.phoneMessagesNeedApproval);
    EXPECT_FALSE(defaults.autoplay);
    EXPECT_EQ(defaults.autoplayGapMs, 2000);
    EXPECT_TRUE(defaults.flaggedWords.empty());
    EXPECT_EQ(defaults.publicJSON().at("flaggedWords"), json::array());
    EXPECT_EQ(defaults.publicJSON().at("phoneMessagesNeedApproval"), false);

    // The text "yes" is not a boolean, so autoplay stays at its default. The list is read
    // leniently: " beer " is trimmed, the empty string and the 7 are dropped, whereas the
    // validator refuses a list containing a number.
    const AppConfig set = appConfig({{"phoneMessagesNeedApproval", true},
                                     {"autoplay", "yes"},
                                     {"flaggedWords", json::array({" beer ", "", 7, "wine"})}});
    EXPECT_TRUE(set.phoneMessagesNeedApproval);
    EXPECT_FALSE(set.autoplay);
    EXPECT_EQ(set.flaggedWords, (std::vector<std::string>{"beer", "wine"}));
    EXPECT_TRUE(appConfig({{"flaggedWords", "beer"}}).flaggedWords.empty());
}

TEST(PublicJSON, NeverCarriesSecretsOrPaths) {
    AppConfig config = AppConfig::defaults();
    // All four fields are filled first, so their absence from the result shows that they are
    // withheld and not just left out when empty.
    config.pin = "1234";
    config.vjPin = "5678";
    config.uploadsDir = "/u";
    config.cardsDir = "/c";
    json j = config.publicJSON();
    EXPECT_EQ(j.size(), 27u);
    for (const char* key : {"pin", "vjPin", "uploadsDir", "cardsDir"}) {
        EXPECT_FALSE(j.contains(key)) << key;
    }
    EXPECT_EQ(j["textOutline"], "stroke");
    EXPECT_EQ(j["lanPort"], 41238);
}

TEST(KeyGroups, ChangedOnlyWhenValuesDiffer) {
    AppConfig config = AppConfig::defaults();
    struct Case {
        json patch;
        bool mapping;
        bool render;
    };
    // Numbers compare by value, so 10.0 equals the default 10, but the string "10" counts as a
    // change. The last row changes two keys that belong to neither group, and so reports nothing.
    const Case cases[] = {
        {{{"wallLayer", 10}}, false, false},
        {{{"wallLayer", 10.0}}, false, false},
        {{{"fadeDurationMs", 401}}, true, false},
        {{{"resolumeHost", "127.0.0.1"}}, false, false},
        {{{"resolumeHost", "10.0.0.2"}}, true, false},
        {{{"wallLayer", "10"}}, true, false},
        {{{"textOutline", "shadow"}}, false, true},
        {{{"textOutline", "stroke"}}, false, false},
        {{{"textColor", "#FFFFFF"}, {"wallWidth", 3500}}, false, false},
        {{{"wallHeight", 910}}, false, true},
        {{{"pin", "9999"}, {"lanPort", 1}}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppConfig::mappingKeysChanged(c.patch, config), c.mapping) << c.patch.dump();
        EXPECT_EQ(AppConfig::renderKeysChanged(c.patch, config), c.render) << c.patch.dump();
    }
    // A key outside both groups has no current value to compare with and yields null.
    EXPECT_EQ(config.currentValue("lanPort"), nullptr);
    EXPECT_EQ(config.currentValue("wallHeight"), 909);
    using Keys = std::set<std::string>;
    // Compared as sets, so the order in which a group lists its keys is free.
    const auto& mapping = AppConfig::mappingKeys();
    EXPECT_EQ(Keys(mapping.begin(), mapping.end()),
              (Keys{"resolumeHost", "resolumeRestPort", "wallLayer", "wallStartSlot",
                    "wallClipCount", "wallClearClip", "screenLayer", "screenStartSlot",
                    "screenClipCount", "screenClearClip", "fadeDurationMs"}));
    const auto& render = AppConfig::renderKeys();
    EXPECT_EQ(Keys(render.begin(), render.end()),
              (Keys{"wallWidth", "wallHeight", "textColor", "textOutline"}));
    // Exactly the keys of the two groups are compared.
    const json publicView = config.publicJSON();
    // Ties the group lists to currentValue: a published key has a current value exactly when it is
    // in a group, and that value equals the published one. A key added to a group without a
    // matching value in currentValue fails here.
    for (const auto& [key, value] : publicView.items()) {
        bool grouped = std::count(mapping.begin(), mapping.end(), key) +
                           std::count(render.begin(), render.end(), key) >
                       0;
        EXPECT_EQ(config.currentValue(key).is_null(), !grouped) << key;
        if (grouped) {
            EXPECT_EQ(config.currentValue(key), value) << key;
        }
    }
}

} // namespace
} // namespace ambertide
