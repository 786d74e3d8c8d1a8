// Composition validation and its repairs, against the stand-in.

#include "show_test_support.hpp"

#include <gmock/gmock.h>

namespace ambertide {
namespace {

using nlohmann::json;
using testing::ShowFixture;
using testing::waitFor;

// These tests call validate() directly instead of polling. It returns the issues as texts, and an
// empty list means that the composition passed, after any repairs.
class ShowValidation : public ShowFixture {
protected:
    std::string clipName(int layer, int clip) const {
        return sim.clipJson(layer, clip)["name"]["value"].get<std::string>();
    }
};

TEST_F(ShowValidation, IssueTextsInTheirOrder) {
    // The configuration change runs first, then the change to the composition. The expected texts
    // come from a function because some contain clip names that exist only once the files are
    // loaded.
    struct Case {
        const char* name;
        std::function<void(AppConfig&)> mapping;
        std::function<void()> composition;
        std::function<std::vector<std::string>()> expected;
    };
    auto none = [] {};
    auto same = [](AppConfig&) {};
    const std::vector<Case> cases{
        {"same layer and one rotating slot: both general issues first",
         [](AppConfig& c) {
             // With both surfaces on layer 1, the two general issues come before those of each
             // surface. The clear clip is the highest slot needed, 9 against the layer's 5 clips,
             // so both surfaces report it.
             c.screenLayer = 1;
             c.wallClipCount = 1;
             c.wallClearClip = c.screenClearClip = 9;
         },
         none,
         [] {
             return std::vector<std::string>{"The wall and 4K surfaces must use different layers.",
                                             "Each surface needs at least 2 rotating slots.",
                                             "Wall: layer 1 has 5 clips but slot 9 is needed.",
                                             "4K: layer 1 has 5 clips but slot 9 is needed."};
         }},
        {"missing layer", [](AppConfig& c) { c.screenLayer = 7; }, none,
         [] { return std::vector<std::string>{"4K: layer 7 doesn't exist in this composition."}; }},
        {"exactly enough clips pass, one fewer does not",
         [](AppConfig& c) {
             c.wallStartSlot = 3; // 3-5, clear clip 1: needs 5
             c.wallClearClip = 1;
             // The screen rotates over 1 to 3, so its clear clip alone raises the need to 6, one
             // more than the layer has.
             c.screenClearClip = 6;
         },
         none,
         [] { return std::vector<std::string>{"4K: layer 2 has 5 clips but slot 6 is needed."}; }},
        {"clear clip at either end of the rotating slots",
         [](AppConfig& c) {
             // The rotating range includes both of its ends: clips 1 and 3 count as inside 1-3.
             c.wallClearClip = 1;
             c.screenClearClip = 3;
         },
         none,
         [] {
             return std::vector<std::string>{"Wall: clear clip 1 is inside the rotating slots 1-3.",
                                             "4K: clear clip 3 is inside the rotating slots 1-3."};
         }},
        {"clear clip just outside the rotating slots",
         [](AppConfig& c) {
             c.wallStartSlot = 2; // 2-4, clear clip 1
             c.wallClearClip = 1;
             c.screenClearClip = 4; // 1-3, clear clip 4
         },
         none, [] { return std::vector<std::string>{}; }},
        {"numbers below 1",
         [](AppConfig& c) {
             // One surface gets a bad start slot and the other a bad clear clip, so each text is
             // seen once.
             c.wallStartSlot = 0;
             c.screenClearClip = -2;
         },
         none,
         [] {
             return std::vector<std::string>{
                 "Wall: rotating slots start at clip 0 on layer 1, but clips are numbered from 1.",
                 "4K: clear clip -2 on layer 2, but clips are numbered from 1."};
         }},
        {"foreign clips in the rotating slots: the first one is named", same,
         [this] {
             // Clips 2 and 3 both hold foreign files, but the wall gets a single issue, which
             // names the lower clip.
             sim.loadNow(1, 2, dir.write("Intro Loop.mov"));
             sim.loadNow(1, 3, dir.write("other.mov"));
             std::filesystem::create_directories(dir.path() / "cards" / "old");
             // The file is named like a card but lies in a folder below the cards directory, so a
             // fitting name alone isn't enough.
             sim.loadNow(2, 1, dir.write("cards/old/card-0123456789abcdef-wall.png"));
         },
         [this] {
             return std::vector<std::string>{
                 "Wall: layer 1 clip 2 holds \"" + clipName(1, 2) +
                     "\", which isn't an Ambertide card. Clear it or move the slot range.",
                 "4K: layer 2 clip 1 holds \"" + clipName(2, 1) +
                     "\", which isn't an Ambertide card. Clear it or move the slot range."};
         }},
        {"a card of the cards directory is fine; a foreign clear clip is not", same,
         [this] {
             // The same file name directly in the cards directory is accepted in a rotating slot.
             sim.loadNow(1, 1, dir.write("cards/card-0123456789abcdef-wall.png"));
             sim.loadNow(2, 4, dir.write("logo.png"));
         },
         [this] {
             return std::vector<std::string>{
                 "4K: clear clip 4 on layer 2 holds \"" + clipName(2, 4) +
                 "\". It must be empty (Ambertide loads a transparent clip there)."};
         }},
        {"a card of this show left at the data directory's old place is fine", same,
         [this] {
             // The show moved: Arena still holds one of its cards under the old folder.
             const QueueItem item = createItem();
             // The paths recorded here differ from the file loaded below. What the two share is
             // the key, fedcba9876543210, and that lets the clip pass although it lies outside the
             // current cards directory.
             store->setCardPaths(item.id, {"fedcba9876543210", "/old/cards/w.png", "/old/s.png"});
             std::filesystem::create_directories(dir.path() / "old-place" / "cards");
             sim.loadNow(1, 2, dir.write("old-place/cards/card-fedcba9876543210-wall.png"));
         },
         [] { return std::vector<std::string>{}; }},
        {"a bypassed layer that carries its own name", same,
         [this] {
             // The layer's own name makes the difference: a bypassed layer without one is
             // repaired, as RepairsAFreshComposition shows, while this one is left alone and
             // reported.
             sim.patchLayerNow(1, {{"name", {{"value", "Mine"}}}, {"bypassed", {{"value", true}}}});
         },
         [] { return std::vector<std::string>{"Wall: layer 1 is bypassed in Resolume."}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the clips and layer settings of the case before, which would otherwise add
        // issues to this one.
        sim.loadNewComposition();
        // Kept from before the mapping is applied and put back at the end of the round, so cases
        // don't build on each other.
        auto base = config();
        changeConfig(c.mapping);
        c.composition();
        auto expected = c.expected();
        EXPECT_EQ(controller->validate(config()), expected);
        changeConfig([&](AppConfig& config) { config = base; });
    }
}

TEST_F(ShowValidation, RepairsAFreshComposition) {
    changeConfig([](AppConfig& c) { c.fadeDurationMs = 400; });
    // Layer 2 has a name but its autopilot is on; layer 1 is unnamed, bypassed and nearly
    // transparent. Between them they call for each repair checked below.
    sim.patchLayerNow(
        2, {{"name", {{"value", "Screen"}}}, {"autopilot", {{"target", {{"value", "Random"}}}}}});
    sim.patchLayerNow(
        1, {{"bypassed", {{"value", true}}}, {"video", {{"opacity", {{"value", 0.2}}}}}});

    EXPECT_TRUE(controller->validate(config()).empty());

    auto wall = sim.layerJson(1);
    EXPECT_EQ(wall["name"]["value"], "AMBERTIDE WALL");
    EXPECT_EQ(wall["bypassed"]["value"], false);
    EXPECT_EQ(wall["video"]["opacity"]["value"], 1.0);
    // The configuration counts in milliseconds and Resolume in seconds, so 400 becomes 0.4.
    EXPECT_DOUBLE_EQ(wall["transition"]["duration"]["value"].get<double>(), 0.4);
    auto screen = sim.layerJson(2);
    EXPECT_EQ(screen["name"]["value"], "Screen"); // its own name is kept
    // Having its own name doesn't spare a layer this repair: autopilot is turned off and the fade
    // set all the same.
    EXPECT_EQ(screen["autopilot"]["target"]["value"], "Off");
    EXPECT_DOUBLE_EQ(screen["transition"]["duration"]["value"].get<double>(), 0.4);
    EXPECT_EQ(logged("Set up layer 1 as \"AMBERTIDE WALL\""), 1);
    EXPECT_EQ(logged("Turned off autopilot (\"Random\") on layer 2"), 1);

    // The clear card is loaded into both clear clips, then connected on the idle layers.
    std::string clear = cardsPath("ambertide-clear.png");
    EXPECT_TRUE(std::filesystem::exists(clear));
    // Waits because a clip may take its file some time after the open request was answered.
    EXPECT_TRUE(waitFor([&] { return slotFile(1, 4) == clear && slotFile(2, 4) == clear; }));
    // Neither layer was playing anything, so each gets one connect.
    EXPECT_EQ(sim.requests("connect").size(), 2u);
}

TEST_F(ShowValidation, AConnectedLayerIsLeftPlaying) {
    auto loop = dir.write("loop.mov");
    sim.loadNow(2, 5, loop);
    // Layer 2 now plays a clip that is neither a card nor the clear clip. Clip 5 lies outside the
    // mapped slots, so it raises no issue either.
    sim.connectNow(2, 5);
    sim.clearRequests();
    EXPECT_TRUE(controller->validate(config()).empty());
    auto connects = sim.requests("connect");
    // Only the idle layer 1 is switched to its clear clip, 4. A connect on layer 2 would cut off
    // what is playing there.
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].path, "/api/v1/composition/layers/1/clips/4/connect");
}

TEST_F(ShowValidation, TheFadeIsPatchedOnlyWhenItDiffers) {
    struct Case {
        double current;
        bool patched;
    };
    changeConfig([](AppConfig& c) { c.fadeDurationMs = 400; });
    // Against the wanted 0.4 s, a difference of 0.0005 is tolerated and one of 0.002 is patched.
    for (const auto& c : {Case{0.4005, false}, Case{0.402, true}}) {
        SCOPED_TRACE(c.current);
        // Both layers get names, since setting up an unnamed layer would send a patch of its own
        // and spoil the count.
        sim.patchLayerNow(1, {{"name", {{"value", "Wall"}}},
                              {"transition", {{"duration", {{"value", c.current}}}}}});
        sim.patchLayerNow(
            2, {{"name", {{"value", "Screen"}}}, {"transition", {{"duration", {{"value", 0.4}}}}}});
        // Leaves only validation's own requests to be counted. Layer 2 already has exactly 0.4, so
        // at most layer 1 is patched.
        sim.clearRequests();
        EXPECT_TRUE(controller->validate(config()).empty());
        EXPECT_EQ(sim.requests("set-layer").size(), c.patched ? 1u : 0u);
    }
}

TEST_F(ShowValidation, FingerprintNamesTheClearClipsOrMissing) {
    // The layer has five clips, so clip 9 has no id to read.
    changeConfig([](AppConfig& c) { c.wallClearClip = 9; });
    // The wall comes first and the screen second, and a missing clip doesn't hide the id of the
    // other.
    EXPECT_EQ(controller->readFingerprint(config()), "missing:" + std::to_string(sim.clipId(2, 4)));
    changeConfig([](AppConfig& c) { c.wallClearClip = 4; });
    EXPECT_EQ(controller->readFingerprint(config()),
              std::to_string(sim.clipId(1, 4)) + ":" + std::to_string(sim.clipId(2, 4)));
}

TEST_F(ShowValidation, AFailingRequestFailsValidation) {
    // Validation opens the clear card in the clear clips, so a refused open strikes in the middle
    // of its repairs.
    sim.setRouteStatus("open", 412, "the clip cannot be changed currently");
    // The error reaches the caller as an exception and not as an issue text, so a failed request
    // can't be taken for a list of mapping problems or for a pass.
    EXPECT_THROW(controller->validate(config()), ResolumeHttpError);
}

} // namespace
} // namespace ambertide
