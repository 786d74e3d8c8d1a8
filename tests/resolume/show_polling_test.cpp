// Polling, the published status, reloads and the live view, against the stand-in.

#include "descriptor_shortage.hpp"
#include "show_test_support.hpp"

#include <gmock/gmock.h>
#include <thread>

namespace ambertide {
namespace {

using testing::ShowFixture;
using testing::waitFor;

class ShowPolling : public ShowFixture {};

const std::string VERSION = "Arena 7.23.2";

TEST_F(ShowPolling, AFirstPollValidatesAndConnects) {
    connect();
    auto status = controller->status();
    EXPECT_EQ(status.message, std::nullopt);
    EXPECT_EQ(status.version, VERSION);
    ASSERT_TRUE(status.lastOkAt);
    // A UTC timestamp with milliseconds, such as 2030-01-01T00:00:00.000Z, has 24 characters.
    EXPECT_EQ(status.lastOkAt->size(), 24u);
    EXPECT_EQ(logged("Connected to " + VERSION + "; layers 1 (wall) and 2 (4K) validated"), 1);
    // Whoever acts on the line finds the show connected.
    auto atLine = statusWhenLogged("Connected to ");
    ASSERT_TRUE(atLine);
    EXPECT_EQ(atLine->resolume, ResolumeState::Connected);
    ASSERT_FALSE(statuses().empty());
    EXPECT_EQ(statuses().back(), status);

    // Validated: a poll asks for the product, the two clear clips and the two active clips.
    sim.clearRequests();
    controller->pollOnce();
    std::vector<std::string> routes;
    for (const auto& request : sim.requests()) {
        routes.push_back(request.route);
    }
    // The whole list is compared in order, so an extra request, such as a layer read by a repeated
    // validation, fails here as well as a missing one.
    EXPECT_EQ(routes,
              (std::vector<std::string>{"product", "clip", "clip", "active-clip", "active-clip"}));
}

TEST_F(ShowPolling, ConcurrentPollsShareOneFlight) {
    connect();
    // Holds the first poll in its product request long enough for the second call to arrive while
    // it is under way.
    sim.setRouteLatency("product", std::chrono::milliseconds(150));
    sim.clearRequests();
    std::thread first([this] { controller->pollOnce(); });
    // Without this wait the main thread could poll first, or after the other poll had ended, and
    // nothing would be shared.
    ASSERT_TRUE(waitFor([this] { return sim.requestsInFlight() == 1; }));
    controller->pollOnce(); // joins the flight, returns when it ends
    first.join();
    // Two calls, one set of requests: one for the product and one active clip for each of the two
    // layers. A second flight would double both counts.
    EXPECT_EQ(sim.requests("product").size(), 1u);
    EXPECT_EQ(sim.requests("active-clip").size(), 2u);
}

TEST_F(ShowPolling, AnUnchangedStatusIsNotPublishedAgain) {
    connect();
    auto published = statuses().size();
    controller->pollOnce();
    controller->pollOnce();
    auto after = statuses();
    // Further statuses are allowed as long as each differs from the one before it. Connecting has
    // already published at least one, so i - 1 stays in range.
    for (std::size_t i = published; i < after.size(); ++i) {
        EXPECT_NE(after[i], after[i - 1]);
    }
}

TEST_F(ShowPolling, AnOutageIsLoggedOnceAndEndsWithAFreshValidation) {
    connect();
    auto item = createItem();
    sim.refuseConnections();
    controller->pollOnce();
    auto down = controller->status();
    EXPECT_EQ(down.resolume, ResolumeState::Unreachable);
    EXPECT_EQ(down.message, "Resolume unreachable at " + sim.host() + ":" +
                                std::to_string(sim.port()) +
                                ". Is Arena running with Preferences > Webserver enabled?");
    EXPECT_EQ(down.version, VERSION); // kept from the last good poll
    // What the surfaces show can't be known during an outage, so the live view is emptied, unlike
    // the version.
    EXPECT_EQ(down.surfaces.at(SurfaceId::Wall), SurfaceLiveView::none());
    EXPECT_EQ(down.surfaces.at(SurfaceId::Screen), SurfaceLiveView::none());
    // Counted after the first failed poll, which publishes the change; the next two find the same
    // outage and must add neither a status nor a log line.
    auto published = statuses().size();

    controller->pollOnce();
    controller->pollOnce();
    EXPECT_EQ(loggedStartingWith("Unreachable: ").size(), 1u);
    EXPECT_EQ(statuses().size(), published);

    sim.acceptConnections();
    connect();
    // The count covers the whole test: one line from the first connect and one from the validation
    // after the outage.
    EXPECT_EQ(logged("Connected to " + VERSION + "; layers 1 (wall) and 2 (4K) validated"), 2);
    // The queue is staged again after the fresh validation.
    EXPECT_TRUE(waitFor([&] { return controller->stagedFor(item.id).has_value(); }));
}

TEST_F(ShowPolling, AnHttpErrorIsReportedAsAResolumeError) {
    // The product is the first thing a poll asks for, so this one fails at once. Resolume does
    // answer, though, so the message carries the HTTP error instead of the hint about the
    // webserver, while the state is Unreachable as in an outage.
    sim.setRouteStatus("product", 500, "boom");
    controller->pollOnce();
    auto status = controller->status();
    EXPECT_EQ(status.resolume, ResolumeState::Unreachable);
    ASSERT_TRUE(status.message);
    EXPECT_THAT(*status.message, ::testing::StartsWith("Resolume error: "));
    EXPECT_THAT(*status.message, ::testing::HasSubstr("boom"));
}

TEST_F(ShowPolling, AReloadedCompositionIsRecognisedRevalidatedAndRestaged) {
    connect();
    auto item = createItem();
    // Staging is only scheduled by this call; the pair can be looked up once the job has been
    // waited for.
    controller->scheduleStage(item.id);
    controller->waitForStaging(item.id);
    ASSERT_TRUE(controller->stagedFor(item.id));

    sim.loadNewComposition();
    controller->pollOnce();
    // A single poll notices the new composition and validates it; the show doesn't stay
    // unvalidated until the next one.
    EXPECT_EQ(controller->status().resolume, ResolumeState::Connected);
    EXPECT_EQ(logged("Composition changed or Resolume restarted; re-validating slot mapping"), 1);
    EXPECT_EQ(logged("Connected to " + VERSION + "; layers 1 (wall) and 2 (4K) validated"), 2);
    EXPECT_EQ(sim.layerJson(1)["name"]["value"], "AMBERTIDE WALL"); // set up again
    // Every sendable item is staged again into the fresh composition.
    auto cards = recorder->cardsFor(storedItem(item.id));
    ASSERT_TRUE(waitFor([&] { return controller->stagedFor(item.id).has_value(); }));
    // Read again after the reload, because the item may have been given another offset than
    // before.
    auto offset = static_cast<int>(controller->stagedFor(item.id)->offset);
    EXPECT_EQ(slotFile(1, 1 + offset), cards.wall);
    EXPECT_EQ(slotFile(2, 1 + offset), cards.screen);
}

// A restarted Arena keeps its clip ids but plays nothing, and first shows a default composition.
TEST_F(ShowPolling, ARestartIsRecognisedByTheDefaultCompositionAndTheSurfacesCleared) {
    connect();
    std::string clear = cardsPath("ambertide-clear.png");
    // Offsets 0 to 2 use clips 1 to 3, and the clear clip sits behind them in clip 4. It is loaded
    // in the background, so the test waits for it on both layers.
    ASSERT_TRUE(waitFor([&] { return slotFile(1, 4) == clear && slotFile(2, 4) == clear; }));
    // Connects the clear clips, so that their loss in the restart can be seen below.
    controller->clearSurfaces();

    // The default composition answers until the test lets the real one back.
    sim.restart(std::chrono::minutes(5));
    controller->pollOnce();
    EXPECT_EQ(logged("Composition changed or Resolume restarted; re-validating slot mapping"), 1);
    EXPECT_EQ(slotState(1, 4), "Disconnected");
    sim.finishRestart();
    // Once the real composition answers again its clear clips are connected.
    EXPECT_TRUE(waitFor([&] {
        controller->pollOnce();
        return slotState(1, 4) == "Connected" && slotState(2, 4) == "Connected";
    }));
    // One line for the change to the default composition and a second for the change back to the
    // real one.
    EXPECT_EQ(logged("Composition changed or Resolume restarted; re-validating slot mapping"), 2);
    EXPECT_EQ(controller->status().resolume, ResolumeState::Connected);
    EXPECT_EQ(sim.layerJson(1)["name"]["value"], "AMBERTIDE WALL");
}

// The default composition gives way to the real one while it is being validated: the real one
// is validated by a later poll, never taken as checked.
TEST_F(ShowPolling, ACompositionThatChangesDuringItsValidationIsValidatedAgain) {
    connect();
    controller->clearSurfaces();
    sim.restart(std::chrono::minutes(5));
    // Stretches the layer reads of the validation, which leaves time to swap the composition in
    // the middle of it.
    sim.setRouteLatency("layer", std::chrono::milliseconds(200));
    std::thread poll([this] { controller->pollOnce(); });
    // A layer request under way means that the poll has already begun to validate the default
    // composition.
    ASSERT_TRUE(waitFor([&] { return sim.requestsInFlight("layer") > 0; }));
    sim.finishRestart();
    poll.join();
    sim.clearRouteFaults();
    // Both lines come from the one poll: the first for the default composition it found, the
    // second for the swap during its validation.
    EXPECT_EQ(logged("Composition changed or Resolume restarted; re-validating slot mapping"), 2);
    EXPECT_TRUE(waitFor([&] {
        controller->pollOnce();
        return slotState(1, 4) == "Connected" && slotState(2, 4) == "Connected";
    }));
    EXPECT_EQ(sim.layerJson(1)["name"]["value"], "AMBERTIDE WALL");
}

// A fingerprint has one part for each layer, joined by a colon. A part may go from missing to an
// id, as when the validation adds the clear clip: missing:34 to 56:34 is still the same
// composition. A changed id, an id that goes missing or another number of parts makes it a
// different one.
TEST(ShowFingerprints, TheSameCompositionMayHaveGainedAClearClip) {
    struct Case {
        const char* before;
        const char* after;
        bool same;
    };
    for (const Case& c : {Case{"12:34", "12:34", true}, Case{"missing:34", "56:34", true},
                          Case{"12:34", "12:99", false}, Case{"12:34", "missing:34", false},
                          Case{"12", "12:34", false}}) {
        EXPECT_EQ(sameComposition(c.before, c.after), c.same) << c.before << " -> " << c.after;
    }
}

TEST_F(ShowPolling, IssuesLeaveTheStatusInvalidWithTheLiveViewRefreshed) {
    changeConfig([](AppConfig& c) { c.screenLayer = 7; });
    // Clip 5 lies beyond the three slots and the clear clip, so a clip playing there is none of
    // the show's own.
    sim.loadNow(1, 5, dir.write("loop.mov"));
    sim.connectNow(1, 5);
    controller->pollOnce();
    auto status = controller->status();
    EXPECT_EQ(status.resolume, ResolumeState::Invalid);
    EXPECT_EQ(status.message, "4K: layer 7 doesn't exist in this composition.");
    EXPECT_EQ(status.version, VERSION);
    // Resolume did answer, so the time of the last good contact is set even though the composition
    // is unusable.
    EXPECT_TRUE(status.lastOkAt);
    // The wall is read in spite of the issue on the screen, and the clip is named after its file
    // without the extension: loop.mov gives loop.
    EXPECT_EQ(status.surfaces.at(SurfaceId::Wall),
              SurfaceLiveView::other("loop", sim.clipId(1, 5)));
}

TEST_F(ShowPolling, TheLiveViewTellsCardsClearAndOtherClipsApart) {
    connect();
    auto item = createItem();
    auto cards = recorder->cardsFor(item);
    // Not sendable, so the validations below stage nothing; its card key stays known.
    state->mutateStatus(item.id, QueueItemStatus::Canceled, std::nullopt);
    std::filesystem::create_directories(dir.path() / "elsewhere");
    struct Case {
        const char* name;
        std::string file;
        // A function rather than a value, because the clip gets its id only when the case loads
        // it.
        std::function<SurfaceLiveView(std::int64_t clipId)> expected;
    };
    std::string cardName = std::filesystem::path(cards.wall).filename().string();
    // A card counts as ours only by its directory and its name together. With a key that no item
    // has it is still a card, but without an item id; the same name elsewhere, or another name in
    // the cards directory, is just another clip.
    const std::vector<Case> cases{
        {"our card", cards.wall,
         [&](std::int64_t) { return SurfaceLiveView::card(item.id, cardName); }},
        {"a card no item has", dir.write("cards/card-00000000000000ff-screen.png"),
         [](std::int64_t) {
             return SurfaceLiveView::card(std::nullopt, "card-00000000000000ff-screen.png");
         }},
        {"the clear card", cardsPath("ambertide-clear.png"),
         [](std::int64_t) { return SurfaceLiveView::clear(); }},
        {"a card name in another directory", dir.write("elsewhere/" + cardName),
         [&](std::int64_t id) {
             // Cuts the four characters of .png, as clip names carry no extension.
             return SurfaceLiveView::other(cardName.substr(0, cardName.size() - 4), id);
         }},
        {"another file of the cards directory", dir.write("cards/notes.png"),
         [](std::int64_t id) { return SurfaceLiveView::other("notes", id); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh composition, so nothing loaded or connected by the case
        // before can be read instead.
        sim.loadNewComposition();
        sim.loadNow(1, 2, c.file);
        sim.connectNow(1, 2);
        // Forgets the last validation, so the poll below validates the fresh composition.
        controller->invalidate();
        controller->pollOnce();
        EXPECT_EQ(controller->status().surfaces.at(SurfaceId::Wall), c.expected(sim.clipId(1, 2)));
    }
}

TEST_F(ShowPolling, TheLoopPollsUntilStopped) {
    controller->start();
    ASSERT_TRUE(
        waitFor([this] { return controller->status().resolume == ResolumeState::Connected; }));
    // One product request could come from a single poll at the start; three show that the loop
    // repeats.
    ASSERT_TRUE(waitFor([this] { return sim.requests("product").size() >= 3; }));
    controller->requestStop();
    auto after = sim.requests("product").size();
    // Stopped and joined: a one-off poll still runs, the loop does not.
    controller->pollOnce();
    // Exactly one more: a loop still running could add requests of its own.
    EXPECT_EQ(sim.requests("product").size(), after + 1);
}

TEST_F(ShowPolling, ALoopWithoutPauseKeepsPolling) {
    // Interval 0: the loop only yields between polls.
    ShowControllerOptions options;
    // The callbacks capture this copy of the pointer and nothing of the test itself, so they don't
    // depend on the fixture's this.
    auto shared = recorder;
    options.db = db;
    options.getCardsDir = [shared] { return shared->config().cardsDir; };
    options.getConfig = [shared] { return shared->config(); };
    options.onStatus = [](const ServerStatus&) {};
    options.log = [](const std::string&) {};
    options.pollIntervalMs = 0;
    // A second controller beside the fixture's own, whose loop isn't started here, so the product
    // requests counted below come from this one.
    auto eager = std::make_shared<ShowController>(rest, options);
    eager->start();
    EXPECT_TRUE(waitFor([this] { return sim.requests("product").size() >= 5; }));
    eager->requestStop();
}

// Out of file handles, the client cannot open another connection while every pooled one is busy:
// that is this computer's shortage, and Resolume, which answers the requests under way, is not
// reported gone.
TEST_F(ShowPolling, AShortageOfFileHandlesIsNotAnOutage) {
    if (!testing::SHORTAGE_TESTABLE) {
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    }
    connect();
    // Must outlast both polls under the shortage: a holder that ended early would hand its
    // connection back, and the polls would no longer need a new one.
    sim.setRouteLatency("clip", std::chrono::milliseconds(1500));
    std::vector<std::thread> holders;
    for (int i = 0; i < 9; ++i) {
        holders.emplace_back([this] {
            try {
                // The 5000 ms allowed are well above the latency of 1500 ms, so the holders don't
                // give up while the shortage lasts.
                rest->getClip(1, 1, 5000);
            } catch (const std::exception&) {
            }
        });
    }
    ASSERT_TRUE(waitFor([&] { return sim.requestsInFlight("clip") == 9; }));
    {
        testing::DescriptorShortage shortage;
        ASSERT_TRUE(shortage.holds());
        controller->pollOnce();
        controller->pollOnce();
        EXPECT_EQ(controller->status().resolume, ResolumeState::Connected);
    }
    for (auto& holder : holders) {
        holder.join();
    }
    // Two polls ran into the shortage, but it is logged once, as an outage is.
    EXPECT_EQ(
        loggedStartingWith("Out of file handles: The show computer is out of file handles.").size(),
        1u);
    EXPECT_TRUE(loggedStartingWith("Unreachable").empty());
    sim.clearRouteFaults();
    controller->pollOnce();
    EXPECT_EQ(controller->status().resolume, ResolumeState::Connected);
}

} // namespace
} // namespace ambertide
