// The show controller tells the truth through Resolume's faults: each run sets a scene against the
// stand-in, injects one fault, and checks the answer, the log line and what the surfaces show.

#include "show_test_support.hpp"

#include <gmock/gmock.h>
#include <regex>

namespace ambertide {
namespace {

using ::testing::MatchesRegex;
using testing::waitFor;

// Declared early because FaultRun's functions take a ShowFaults, while ShowFaults itself derives
// from an interface that needs FaultRun.
class ShowFaults;

// What a run's request answered, and for which item.
struct Outcome {
    // Empty for the runs that concern no item.
    std::string itemId;
    std::string answer; // the failure text, or the status message
};

// One row of the table. The test calls run on a fresh fixture, matches the returned answer and the
// log against the patterns, then hands the same fixture and outcome to endState.
struct FaultRun {
    const char* name;
    std::function<Outcome(ShowFaults&)> run;
    // The whole answer has to match, so literal dots, question marks and parentheses are escaped.
    std::string answer; // pattern
    // Pattern of the one line logged for the fault, "ID" standing for the item's first 8
    // characters; empty when the run logs nothing of its own.
    std::string logLine;
    // Called after the answer and log checks, so it may poll, connect or clear further without
    // upsetting the log count.
    std::function<void(ShowFaults&, const Outcome&)> endState;
};

// GoogleTest finds this overload by argument type and prints the run's name for the parameter
// instead of its raw bytes.
void PrintTo(const FaultRun& run, std::ostream* out) {
    *out << run.name;
}

// The using declarations make the fixture's members public here, because the functions in RUNS are
// lambdas outside the class and could not reach protected ones.
class ShowFaults : public testing::ShowFixture, public ::testing::WithParamInterface<FaultRun> {
public:
    using ShowFixture::cardsPath;
    using ShowFixture::connect;
    using ShowFixture::controller;
    using ShowFixture::createItem;
    using ShowFixture::logLines;
    using ShowFixture::lostItems;
    using ShowFixture::makeController;
    using ShowFixture::playing;
    using ShowFixture::sim;
    using ShowFixture::slotFile;
    using ShowFixture::slotState;
    using ShowFixture::state;
    using ShowFixture::store;
    using ShowFixture::storedItem;

    // A fade long enough that the outgoing clip reads connected through every run.
    void connectWithFade() {
        // Set before connecting, so the controller works with the long fade from the start. At 10
        // seconds the fade outlasts the steps of a run.
        changeConfig([](AppConfig& c) { c.fadeDurationMs = 10000; });
        connect();
    }
    QueueItem sendNow(const std::string& id) {
        return controller->send(id, ShowController::Clock::now()).first;
    }
    std::string sendFailure(const std::string& id) {
        return failureOf([&] { sendNow(id); });
    }
    std::string clearFailure() {
        return failureOf([&] { controller->clearSurfaces(); });
    }
    void pollTimes(int count) {
        for (int i = 0; i < count; ++i) {
            controller->pollOnce();
        }
    }

private:
    // Turns an expected exception into its text so that a run can return it as its answer. A
    // request that succeeds is recorded as a test failure and yields an empty text; the run still
    // goes on to its other checks.
    static std::string failureOf(const std::function<void()>& request) {
        try {
            request();
        } catch (const std::exception& error) {
            return error.what();
        }
        ADD_FAILURE() << "the request did not fail";
        return {};
    }
};

const std::vector<FaultRun> RUNS{
    {"CancelWithinTheFadeWhileConnectsAreIgnored",
     [](ShowFaults& f) {
         f.connectWithFade();
         auto item = f.createItem();
         f.sendNow(item.id);
         // Switched on only after the send has succeeded, so that it is the clear whose connects
         // have no effect.
         f.sim.setConnectIgnored(true);
         return Outcome{item.id, f.clearFailure()};
     },
     "Resolume didn't confirm the clear clip on both surfaces\\.",
     "Clearing ID failed: Resolume didn't confirm the clear clip on both surfaces\\.",
     [](ShowFaults& f, const Outcome& o) {
         auto item = f.storedItem(o.itemId);
         EXPECT_EQ(item.status, QueueItemStatus::Live);
         // activeSlot counts from 0 and clip positions from 1, so offset 0 is clip 1. Both layers
         // must still play the item's own pair, since the clear never took hold.
         auto slot = 1 + static_cast<int>(*item.activeSlot);
         EXPECT_EQ(f.playing(1), f.sim.clipId(1, slot));
         EXPECT_EQ(f.playing(2), f.sim.clipId(2, slot));
         f.pollTimes(3); // the card is still shown: nothing is lost
         EXPECT_THAT(f.lostItems(), ::testing::IsEmpty());
     }},
    {"SendIntoThePairJustClearedWhileConnectsAreIgnored",
     [](ShowFaults& f) {
         f.connectWithFade();
         auto first = f.createItem("FIRST");
         // The first send must land in pair 0, that is clip 1 on both layers; the rest of the run
         // depends on that pair being used again.
         EXPECT_EQ(f.sendNow(first.id).activeSlot, 0);
         f.controller->clearSurfaces();
         f.pollTimes(2); // the item being cleared is not missing
         // The run cancels the item itself, as clearing the surfaces is followed here by no other
         // change to the stored status. Without this it would still count as live during the
         // second send.
         f.state->mutateStatus(first.id, QueueItemStatus::Canceled, std::nullopt);
         f.store->setLastSlotOffset(2); // the next pair in rotation is the one just cleared
         auto second = f.createItem("SECOND");
         // Clip 1 is still fading out and reads connected from the first item. That leftover state
         // must not be taken as confirmation of the second card, so the send has to fail.
         f.sim.setConnectIgnored(true);
         return Outcome{second.id, f.sendFailure(second.id)};
     },
     "Resolume didn't confirm the Wide Wall and 4K card; both surfaces were cleared\\. Tap "
     "Retry\\.",
     "Send ID failed: Resolume didn't confirm the Wide Wall and 4K card; both surfaces were "
     "cleared\\. Tap Retry\\.",
     [](ShowFaults& f, const Outcome& o) {
         auto item = f.storedItem(o.itemId);
         EXPECT_EQ(item.status, QueueItemStatus::Failed);
         EXPECT_EQ(item.lastError, o.answer);
         // The failed send has still moved the rotation from 2 to 0, so the next one starts its
         // search at pair 1.
         EXPECT_EQ(f.store->getLastSlotOffset(), 0);
         // Clip 4 is the clear clip, which both layers show after the failed send.
         EXPECT_EQ(f.playing(1), f.sim.clipId(1, 4));
         EXPECT_EQ(f.playing(2), f.sim.clipId(2, 4));
         EXPECT_THAT(f.lostItems(), ::testing::IsEmpty());
     }},
    {"TheClearCardsOpenIsLostAtValidation",
     [](ShowFaults& f) {
         // Loses the request that would load the transparent clip, so this first poll finds the
         // clear clip unloaded and reports the composition as invalid.
         f.sim.loseNextRequests("open");
         f.controller->pollOnce();
         auto status = f.controller->status();
         EXPECT_EQ(status.resolume, ResolumeState::Invalid);
         // There is no request to fail here, so the status message serves as the answer.
         return Outcome{{}, status.message.value_or("")};
     },
     "Wall: clear clip 4 on layer 1 didn't load the transparent clip\\. Trying again\\.", "",
     [](ShowFaults& f, const Outcome&) {
         f.connect(); // opened again by the next validation
         EXPECT_EQ(f.slotFile(1, 4), f.cardsPath("ambertide-clear.png"));
         // With the clear clip loaded, clearing works again without a new controller.
         EXPECT_NO_THROW(f.controller->clearSurfaces());
     }},
    {"ArenaRestartsWhileAnItemIsLive",
     [](ShowFaults& f) {
         f.connect();
         auto item = f.createItem();
         f.sendNow(item.id);
         // The default composition answers for one poll, then the real one again.
         f.sim.restart(std::chrono::minutes(5));
         f.controller->pollOnce();
         f.sim.finishRestart();
         // Waits for both effects, since the report of the lost item and the connected clear clip
         // may arrive in different polls.
         EXPECT_TRUE(waitFor([&] {
             f.controller->pollOnce();
             // Validated again: the clear clips blank both surfaces.
             return !f.lostItems().empty() && f.slotState(1, 4) == "Connected";
         }));
         // Further polls give a repeated report the chance to appear; the end state expects the
         // item to be listed once.
         f.pollTimes(2);
         return Outcome{item.id, {}};
     },
     "", "Live ID is on neither surface",
     [](ShowFaults& f, const Outcome& o) {
         EXPECT_THAT(f.lostItems(), ::testing::ElementsAre(o.itemId));    // once
         EXPECT_EQ(f.storedItem(o.itemId).status, QueueItemStatus::Live); // the coordinator's
         EXPECT_EQ(f.slotState(1, 4), "Connected");
         EXPECT_EQ(f.controller->status().resolume, ResolumeState::Connected);
     }},
    {"ASendsConnectAnswers500",
     [](ShowFaults& f) {
         f.connect();
         auto item = f.createItem();
         // Set after connect, so that validation is over and the send's own connect is the request
         // that gets the 500. The pattern accepts layer 1 or 2, whichever fails first.
         f.sim.setRouteStatus("connect", 500, "busy");
         return Outcome{item.id, f.sendFailure(item.id)};
     },
     "Send interrupted: Resolume POST \\S+/layers/[12]/clips/1/connect failed: 500 busy\\. Tap "
     "Retry\\.",
     "Send ID failed: Send interrupted: Resolume POST \\S+ failed: 500 busy\\. Tap Retry\\.",
     [](ShowFaults& f, const Outcome& o) {
         // An error at the connect stage marks the item failed in the database, unlike a card that
         // never loads, which leaves it queued.
         EXPECT_EQ(f.storedItem(o.itemId).status, QueueItemStatus::Failed);
     }},
    {"AStageTimesOut",
     [](ShowFaults& f) {
         f.connect();
         auto item = f.createItem();
         // The open requests are accepted but the clips never load, so the send gives up before
         // connecting anything.
         f.sim.setOpenNeverLoads(true);
         return Outcome{item.id, f.sendFailure(item.id)};
     },
     "Resolume didn't load the (wall|screen) card into layer [12] clip 1\\. Tap Retry\\.",
     "Send ID failed: Resolume didn't load the (wall|screen) card into layer [12] clip 1\\. Tap "
     "Retry\\.",
     [](ShowFaults& f, const Outcome& o) {
         // Failed by the coordinator with this text; nothing reached the surfaces.
         EXPECT_EQ(f.storedItem(o.itemId).status, QueueItemStatus::Queued);
         // Either no connect was sent at all, or layer 1 still plays the clear clip that
         // connecting the controller put there.
         EXPECT_TRUE(f.sim.requests("connect").empty() || f.playing(1) == f.sim.clipId(1, 4));
     }},
    {"AClearOfTheLiveItemAnswers500",
     [](ShowFaults& f) {
         f.connect();
         auto item = f.createItem();
         f.sendNow(item.id);
         f.sim.setRouteStatus("connect", 500, "busy");
         return Outcome{item.id, f.clearFailure()};
     },
     "Resolume POST \\S+/layers/[12]/clips/4/connect failed: 500 busy",
     "Clearing ID failed: Resolume POST \\S+ failed: 500 busy",
     [](ShowFaults& f, const Outcome& o) {
         // The clear did not go through, so the item must not lose its live status.
         EXPECT_EQ(f.storedItem(o.itemId).status, QueueItemStatus::Live);
     }},
    {"APollIsAnswered500",
     [](ShowFaults& f) {
         // The poll asks for the product, so a 500 on that route is enough to make it fail.
         f.sim.setRouteStatus("product", 500, "boom");
         f.controller->pollOnce();
         return Outcome{{}, f.controller->status().message.value_or("")};
     },
     "Resolume error: Resolume GET \\S+product failed: 500 boom",
     "Resolume error: Resolume GET \\S+product failed: 500 boom",
     [](ShowFaults& f, const Outcome&) {
         // A 500 is still an answer from a running webserver; logging it as unreachable would send
         // the operator looking for the wrong fault.
         for (const auto& line : f.logLines()) {
             EXPECT_THAT(line, ::testing::Not(::testing::StartsWith("[RESOLUME] Unreachable")));
         }
     }},
    {"APollTimesOut",
     [](ShowFaults& f) {
         f.connect();
         // Five seconds is well over the 1500 ms limit named in the message, so the poll times out
         // while the server is up.
         f.sim.setRouteLatency("product", std::chrono::seconds(5));
         f.controller->pollOnce();
         return Outcome{{}, f.controller->status().message.value_or("")};
     },
     "Resolume at 127\\.0\\.0\\.1:[0-9]+ is slow to answer \\(timed out after 1500 ms\\)\\.",
     "Slow to answer: Resolume webserver is slow to answer \\(timed out after 1500 ms\\) "
     "\\(\\S+\\)",
     [](ShowFaults& f, const Outcome&) {
         // Slow is reported apart from unreachable, in the log as well as in the status.
         for (const auto& line : f.logLines()) {
             EXPECT_THAT(line, ::testing::Not(::testing::StartsWith("[RESOLUME] Unreachable")));
         }
     }},
    {"RequestsGoElsewhereThanTheConfiguredAddress",
     [](ShowFaults& f) {
         // As in demo mode, where the stand-in's address overrides the configured one.
         f.controller = f.makeController(std::make_shared<ResolumeRestClient>([] {
             return ResolumeTarget{"127.0.0.1", 9};
         }));
         f.controller->pollOnce();
         return Outcome{{}, f.controller->status().message.value_or("")};
     },
     "Resolume unreachable at 127\\.0\\.0\\.1:9\\. Is Arena running with Preferences > Webserver "
     "enabled\\?",
     "Unreachable: Resolume webserver refused or unreachable \\(http://127\\.0\\.0\\.1:9/api/v1\\)",
     [](ShowFaults&, const Outcome&) {}},
};

TEST_P(ShowFaults, TheAnswerTheLogAndTheSurfacesTellTheTruth) {
    const auto& run = GetParam();
    auto outcome = run.run(*this);
    EXPECT_THAT(outcome.answer, MatchesRegex(run.answer.empty() ? "" : run.answer));
    if (!run.logLine.empty()) {
        auto id = outcome.itemId.substr(0, 8);
        // Puts the item's short id in place of every "ID" in the pattern. A run without an item
        // must not use "ID", because it would be replaced by nothing.
        auto pattern = "\\[RESOLUME\\] " + std::regex_replace(run.logLine, std::regex("ID"), id);
        auto lines = logLines();
        // Counts complete matches and wants exactly one, so a missing line and a line repeated on
        // each poll both fail.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return std::regex_match(line, std::regex(pattern));
                                }),
                  1)
            << ::testing::PrintToString(lines);
    }
    run.endState(*this, outcome);
}

// GoogleTest test names may hold only letters, digits and underscores and must be unique, which
// the names in RUNS have to respect.
INSTANTIATE_TEST_SUITE_P(Runs, ShowFaults, ::testing::ValuesIn(RUNS),
                         [](const auto& run) { return std::string(run.param.name); });

class ShowAgain : public testing::ShowFixture {
protected:
    QueueItem sendNow(const std::string& id) {
        return controller->send(id, ShowController::Clock::now()).first;
    }
    // Waits for the controller to report the item as on neither surface.
    void waitUntilLost(const std::string& id) {
        // ASSERT_TRUE leaves just this helper when the wait runs out; the calling test carries on
        // with the failure recorded.
        ASSERT_TRUE(waitFor([&] {
            controller->pollOnce();
            auto lost = lostItems();
            // Also waits for the connected state, because the item can only be shown again once
            // the composition has been validated.
            return std::find(lost.begin(), lost.end(), id) != lost.end() &&
                   controller->status().resolume == ResolumeState::Connected;
        }));
    }
};

TEST_F(ShowAgain, ALostLiveItemComesBackInItsOwnPair) {
    struct Case {
        const char* name;
        std::function<void()> loseIt;
    };
    const std::vector<Case> cases{
        {"Arena restarted", [this] { sim.restart(); }},
        {"another composition was opened", [this] { sim.loadNewComposition(); }},
    };
    connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = createItem(c.name);
        // Keeps the item as it was when it went live; the pair and the expiry time below are
        // compared with this copy.
        auto live = sendNow(item.id);
        c.loseIt();
        waitUntilLost(item.id);

        controller->showLiveAgain(item.id);
        auto slot = 1 + static_cast<int>(*live.activeSlot);
        auto cards = recorder->cardsFor(item);
        EXPECT_EQ(playing(1), sim.clipId(1, slot));
        EXPECT_EQ(playing(2), sim.clipId(2, slot));
        // The clip position alone proves little, because the new composition doesn't hold the old
        // files. The cards must have been loaded into the pair again, wall on layer 1 and screen
        // on layer 2.
        EXPECT_EQ(slotFile(1, slot), cards.wall);
        EXPECT_EQ(slotFile(2, slot), cards.screen);
        auto after = storedItem(item.id);
        EXPECT_EQ(after.status, QueueItemStatus::Live);
        EXPECT_EQ(after.expiresAt, live.expiresAt); // for the rest of its time
        EXPECT_EQ(logged("Showed " + item.id.substr(0, 8) + " again in slot offset " +
                         std::to_string(*live.activeSlot)),
                  1);
        // A poll refreshes the status, which must now name the item as the wall's card; get_if
        // gives null if the wall shows anything else.
        controller->pollOnce();
        auto status = controller->status();
        auto wall = std::get_if<SurfaceLiveView::Card>(&status.surfaces.at(SurfaceId::Wall).value);
        ASSERT_TRUE(wall);
        EXPECT_EQ(wall->itemId, item.id);
        // Ends this item's time so that the next case starts without a live item.
        state->mutateStatus(item.id, QueueItemStatus::Expired, std::nullopt);
    }
}

TEST_F(ShowAgain, RefusedOrUnconfirmedTheItemStaysAsItWas) {
    connect();
    auto waiting = createItem("WAITING");
    auto item = createItem("LIVE");
    sendNow(item.id);
    sim.restart();
    waitUntilLost(item.id);
    // Comes after the wait, so the controller has already recovered and it is showLiveAgain that
    // meets the ignored connects.
    sim.setConnectIgnored(true);
    struct Case {
        std::string id;
        std::string failure;
        QueueItemStatus status;
    };
    // The first item was never sent and is refused outright; the second is live but its connects
    // have no effect. In both cases the stored status must stay as it was.
    const std::vector<Case> cases{
        {waiting.id, "Only live items can be shown again", QueueItemStatus::Queued},
        {item.id, "Resolume didn't confirm the Wide Wall and 4K card.", QueueItemStatus::Live},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        try {
            controller->showLiveAgain(c.id);
            ADD_FAILURE() << "shown again";
        } catch (const ShowError& error) {
            EXPECT_EQ(error.what(), c.failure);
        }
        EXPECT_EQ(storedItem(c.id).status, c.status);
        // Each attempt leaves one log line carrying the same text as the exception, including the
        // refusal that never got as far as connecting.
        EXPECT_EQ(logged("Showing " + c.id.substr(0, 8) + " again failed: " + c.failure), 1);
    }
    // Nothing plays since the restart, and the ignored connects changed nothing.
    EXPECT_EQ(playing(1), 0);
    EXPECT_EQ(playing(2), 0);
}

} // namespace
} // namespace ambertide
