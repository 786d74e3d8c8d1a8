// Sending and clearing, against the stand-in.

#include "core/ids.hpp"
#include "show_test_support.hpp"

#include <gmock/gmock.h>
#include <thread>

namespace ambertide {
namespace {

using ::testing::MatchesRegex;
using testing::ShowFixture;
using testing::waitFor;

class ShowSend : public ShowFixture {
protected:
    // Sends from the current moment, as if the operator had just tapped; failures leave it as
    // exceptions.
    std::pair<QueueItem, SendTimings> send(const std::string& id) {
        return controller->send(id, ShowController::Clock::now());
    }
    // The failure a send reports.
    template <typename Error = ShowError> std::string sendFailure(const std::string& id) {
        try {
            send(id);
        } catch (const Error& error) {
            return error.what();
        }
        ADD_FAILURE() << "the send did not fail as expected";
        return {};
    }
    // Layer and clip count from one here: connectPath(1, 4) is the wall's clear clip, and offset 0
    // on the screen is connectPath(2, 1).
    std::string connectPath(int layer, int clip) const {
        return "/api/v1/composition/layers/" + std::to_string(layer) + "/clips/" +
               std::to_string(clip) + "/connect";
    }
    std::vector<std::string> connectPaths() const {
        std::vector<std::string> out;
        for (const auto& request : sim.requests("connect")) {
            out.push_back(request.path);
        }
        return out;
    }
};

TEST_F(ShowSend, BothCardsGoLiveAndTheOffsetIsStored) {
    for (auto mode : {TriggerMode::Rest, TriggerMode::Osc}) {
        SCOPED_TRACE(std::string(toText(mode)));
        changeConfig([&](AppConfig& c) {
            c.triggerMode = mode;
            // Sending turns this into the item's expiry, so 60000 ms must give a time about 60
            // seconds after the send.
            c.autoClearAfterMs = 60000;
        });
        connect();
        auto item = createItem(std::string(toText(mode)));
        // Taken before the send, as the lower bound for the expiry.
        auto before = ShowController::Clock::now();
        auto [live, timings] = send(item.id);
        auto offset = *live.activeSlot;

        EXPECT_EQ(live.id, item.id);
        EXPECT_EQ(live.status, QueueItemStatus::Live);
        // One offset serves both layers, so wall and screen always use the same clip number:
        // offset 2 is clip 3 on each.
        EXPECT_EQ(live.activeWallClip, 1 + offset);
        EXPECT_EQ(live.activeScreenClip, 1 + offset);
        ASSERT_TRUE(live.expiresAt);
        auto expires = parseTimestamp(*live.expiresAt);
        ASSERT_TRUE(expires);
        // Allows a second of slack below. The upper bound reads the clock after the send, so the
        // time the send took doesn't count against it.
        EXPECT_GE(*expires, before + std::chrono::seconds(59));
        EXPECT_LE(*expires, ShowController::Clock::now() + std::chrono::seconds(60));
        EXPECT_EQ(store->getLastSlotOffset(), offset);
        EXPECT_THAT(slotState(1, 1 + static_cast<int>(offset)), ::testing::StartsWith("Connected"));
        EXPECT_THAT(slotState(2, 1 + static_cast<int>(offset)), ::testing::StartsWith("Connected"));

        EXPECT_EQ(timings.triggerMode, mode);
        // The total also covers the staging ahead of the trigger, so it can't be shorter than the
        // part from trigger to confirmation.
        EXPECT_GE(timings.totalMs, timings.triggerToConfirmMs);
        EXPECT_GT(timings.triggerToConfirmMs, 0.0);
        EXPECT_TRUE(timings.positionSkewMs);
        auto lines = loggedStartingWith("Sent " + item.id.substr(0, 8));
        ASSERT_EQ(lines.size(), 1u);
        // The expression has to match the whole line, so extra text at either end fails as well.
        EXPECT_THAT(lines[0], MatchesRegex("\\[RESOLUME\\] Sent [0-9a-f-]{8} slot offset " +
                                           std::to_string(offset) +
                                           ": total [0-9]+\\.[0-9] ms \\(stage [0-9]+\\.[0-9] ms, "
                                           "trigger->confirmed [0-9]+\\.[0-9] ms, position skew "
                                           "[0-9]+\\.[0-9] ms, via " +
                                           std::string(toText(mode)) + "\\)"));
        // The follow-up poll shows the card on both surfaces.
        EXPECT_TRUE(waitFor([&] {
            auto status = controller->status();
            return status.surfaces.at(SurfaceId::Wall).value.index() == 1 &&
                   status.surfaces.at(SurfaceId::Screen).value.index() == 1;
        }));
        // Frees the show for the second mode, which would otherwise be refused because this item
        // is live.
        state->mutateStatus(item.id, QueueItemStatus::Expired, std::nullopt);
    }
}

TEST_F(ShowSend, AnIntactStagedPairIsTriggeredWithoutLoading) {
    connect();
    auto item = createItem();
    controller->scheduleStage(item.id);
    controller->waitForStaging(item.id);
    auto staged = controller->stagedFor(item.id);
    ASSERT_TRUE(staged);
    // The staging loaded both cards with open requests. Dropping them here lets the check below
    // prove that the send loaded nothing itself.
    sim.clearRequests();
    auto [live, timings] = send(item.id);
    EXPECT_EQ(live.activeSlot, staged->offset);
    EXPECT_TRUE(sim.requests("open").empty());
    // Sending uses the pair up: once live, it is no longer held as staged for the item.
    EXPECT_FALSE(controller->stagedFor(item.id));
}

TEST_F(ShowSend, AStagedPairThatChangedIsLoadedAgain) {
    connect();
    auto item = createItem();
    controller->scheduleStage(item.id);
    controller->waitForStaging(item.id);
    auto staged = controller->stagedFor(item.id);
    ASSERT_TRUE(staged);
    // Someone loaded another file into the staged screen slot.
    sim.loadNow(2, 1 + static_cast<int>(staged->offset), dir.write("cards/other.png"));
    sim.clearRequests();
    auto [live, timings] = send(item.id);
    // Only the screen changed, yet both cards are loaded again: the pair is reused as a whole or
    // not at all.
    EXPECT_EQ(sim.requests("open").size(), 2u);
    EXPECT_EQ(slotFile(2, 1 + static_cast<int>(*live.activeSlot)), recorder->cardsFor(item).screen);
}

TEST_F(ShowSend, RefusedBeforeAnythingReachesTheSurfaces) {
    // Made before any validation, so it first meets a show that isn't connected and can serve
    // again for the later refusals.
    auto unvalidated = createItem();
    EXPECT_EQ(sendFailure(unvalidated.id), "Resolume isn't connected yet");
    sim.refuseConnections();
    controller->pollOnce();
    // After a failed poll the refusal repeats the status message, so the operator reads the same
    // reason in both places.
    EXPECT_EQ(sendFailure(unvalidated.id), *controller->status().message);
    sim.acceptConnections();
    connect();
    controller->waitForStaging(unvalidated.id); // staged after the validation

    struct Case {
        const char* name;
        QueueItemStatus status;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"canceled", QueueItemStatus::Canceled, "Only queued or failed items can be sent"},
        {"expired", QueueItemStatus::Expired, "Only queued or failed items can be sent"},
        {"deleted", QueueItemStatus::Deleted, "Only queued or failed items can be sent"},
    };
    // Comes after the wait for the staging, whose loads would otherwise be logged later and break
    // the check that no request was made.
    sim.clearRequests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = createItem(c.name);
        state->mutateStatus(item.id, c.status, std::nullopt);
        EXPECT_EQ(sendFailure(item.id), c.expected);
    }
    EXPECT_EQ(sendFailure("no-such-item"), "Item not found");
    auto live = createItem("LIVE");
    // Marks the row live straight in the database, without a send, so no request is made and no
    // offset is stored on the way.
    ASSERT_TRUE(db->markLive(live.id, 2, 3, 3, "2030-01-01T00:00:00.000Z"));
    EXPECT_EQ(sendFailure(live.id), "Only queued or failed items can be sent");
    // The item itself could be sent; it is refused because of the row marked live above.
    EXPECT_EQ(sendFailure(unvalidated.id), "Another item is already live");
    // Covers every route, so the refusals didn't even read a clip.
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(storedItem(unvalidated.id).status, QueueItemStatus::Queued);
    // No offset was ever stored: a refused send doesn't move the rotation.
    EXPECT_EQ(store->getLastSlotOffset(), std::nullopt);
}

TEST_F(ShowSend, FailuresAfterTheTriggerFailTheItemAndClearBothSurfaces) {
    struct Case {
        const char* name;
        // Applied only after the validation and the creation of the item, so that the fault hits
        // the send and not the preparation.
        std::function<void()> fault;
        std::function<void(const std::string&)> checkMessage;
    };
    const std::vector<Case> cases{
        {"the screen never confirms", [this] { sim.setConnectIgnored(true, 2); },
         [](const std::string& message) {
             EXPECT_EQ(
                 message,
                 "Resolume didn't confirm the 4K card; both surfaces were cleared. Tap Retry.");
         }},
        {"neither confirms", [this] { sim.setConnectIgnored(true); },
         [](const std::string& message) {
             EXPECT_EQ(message, "Resolume didn't confirm the Wide Wall and 4K card; both surfaces "
                                "were cleared. Tap Retry.");
         }},
        {"connect answers 500", [this] { sim.setRouteStatus("connect", 500, "busy"); },
         [](const std::string& message) {
             EXPECT_THAT(message, MatchesRegex("Send interrupted: .*busy.*\\. Tap Retry\\."));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the fault of the case before; otherwise this case's validation and send would
        // meet it too.
        sim.clearRouteFaults();
        sim.setConnectIgnored(false);
        controller->invalidate();
        connect();
        auto item = createItem(c.name);
        c.fault();
        sim.clearRequests();
        std::string message = sendFailure(item.id);
        c.checkMessage(message);

        auto failed = storedItem(item.id);
        EXPECT_EQ(failed.status, QueueItemStatus::Failed);
        EXPECT_EQ(failed.lastError, message);
        // The rotation moves past the offset that was triggered.
        auto paths = connectPaths();
        ASSERT_FALSE(paths.empty());
        // Skips the fixed prefix, and stoi stops at the next slash: .../clips/2/connect gives clip
        // 2, which is offset 1. The prefix is as long for layer 2, so it doesn't matter which
        // layer came first.
        auto triggered = std::stoi(
            paths.front().substr(std::string("/api/v1/composition/layers/1/clips/").size()));
        EXPECT_EQ(store->getLastSlotOffset(), triggered - 1);
        // Both clear clips were connected after the trigger.
        EXPECT_THAT(paths, ::testing::IsSupersetOf({connectPath(1, 4), connectPath(2, 4)}));
        // The last connect must be a clear clip, or a card could come up again after the clearing.
        EXPECT_EQ(paths.back().ends_with("/clips/4/connect"), true);
    }
    // The wall, whose connects were applied, shows the clear clip again.
    sim.clearRouteFaults();
    sim.setConnectIgnored(false);
    controller->invalidate();
    connect();
    auto item = createItem("ignored on the screen");
    for (const auto& id : itemIds) {
        // The failed items were staged again after the validation; free their pairs.
        controller->waitForStaging(id);
        controller->forgetStaged(id);
    }
    sim.setConnectIgnored(true, 2);
    EXPECT_EQ(sendFailure(item.id),
              "Resolume didn't confirm the 4K card; both surfaces were cleared. Tap Retry.");
    // The clear is applied on the wall, where connects work, and shows there only after a moment.
    EXPECT_TRUE(waitFor([&] { return slotState(1, 4).starts_with("Connected"); }));

    // A retry is sent like a queued item, into the offset after the failed attempt's when free.
    sim.setConnectIgnored(false);
    auto failedAt = *store->getLastSlotOffset();
    auto [live, timings] = send(item.id);
    // There are three offsets, so the rotation wraps: a failure at offset 2 is retried at 0, one
    // at 0 is retried at 1.
    EXPECT_EQ(*live.activeSlot, (failedAt + 1) % 3);
    EXPECT_EQ(live.status, QueueItemStatus::Live);
}

// Nothing has reached the surfaces yet in these cases, so the send writes neither a status nor an
// error nor an offset; it only throws.
TEST_F(ShowSend, FailuresBeforeTheTriggerLeaveTheItemAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<void(const std::string&)> checkMessage;
    };
    const std::vector<Case> cases{
        {"the cards never load", [this] { sim.setOpenNeverLoads(true); },
         [](const std::string& message) {
             // The coordinator fails the item with this text.
             EXPECT_THAT(
                 message,
                 ::testing::AnyOf(
                     "Resolume didn't load the wall card into layer 1 clip 1. Tap Retry.",
                     "Resolume didn't load the screen card into layer 2 clip 1. Tap Retry."));
         }},
        {"Resolume goes away", [this] { sim.refuseConnections(); },
         [this](const std::string& message) {
             EXPECT_EQ(message,
                       "Resolume webserver refused or unreachable (" + sim.baseUrl() + "/api/v1)");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connect();
        auto item = createItem(c.name); // after the validation, so that nothing staged it
        c.fault();
        sim.clearRequests();
        std::string message;
        try {
            send(item.id);
            ADD_FAILURE() << "the send did not fail";
        } catch (const std::exception& error) {
            message = error.what();
        }
        c.checkMessage(message);
        auto after = storedItem(item.id);
        EXPECT_EQ(after.status, QueueItemStatus::Queued);
        EXPECT_EQ(after.lastError, std::nullopt);
        EXPECT_EQ(store->getLastSlotOffset(), std::nullopt);
        // No connect was sent, not even for the clear clips: before the trigger there is nothing
        // to take off the surfaces.
        EXPECT_TRUE(sim.requests("connect").empty());
        // Both faults are undone whichever was set, so the next case can connect.
        sim.setOpenNeverLoads(false);
        sim.acceptConnections();
    }
}

TEST_F(ShowSend, ConcurrentSendsAreServedOneAtATime) {
    connect();
    sim.clearRequests();
    // Stretches the trigger of the first send, so that the clear and the second send arrive while
    // it is still running.
    sim.setRouteLatency("connect", std::chrono::milliseconds(40));
    auto first = createItem("FIRST");
    auto second = createItem("SECOND");
    // Written by the sending thread and read only after the join, so it needs no lock.
    std::optional<std::string> firstFailure;
    std::thread sending([&] {
        try {
            send(first.id);
        } catch (const std::exception& error) {
            firstFailure = error.what();
        }
    });
    // The first send holds the show lock while its connects are under way.
    ASSERT_TRUE(waitFor([this] { return !sim.requests("connect").empty(); }));
    std::thread clearing;
    std::atomic<bool> cleared{false};
    clearing = std::thread([&] {
        controller->clearSurfaces();
        cleared = true;
    });
    // Has to wait for the first send to finish, and then finds its item live. Checked before that,
    // the second would not have been refused for this reason.
    std::string secondFailure = sendFailure(second.id);
    sending.join();
    clearing.join();
    EXPECT_EQ(firstFailure, std::nullopt);
    EXPECT_EQ(secondFailure, "Another item is already live");
    EXPECT_TRUE(cleared);
    // The clear's connects came after every request of the send.
    auto log = sim.requests();
    // The send uses clip 1, as no offset is stored yet, and the clear uses clip 4. The loop keeps
    // the last match for the send but the first for the clear; log.size() stands for none found so
    // far.
    std::size_t lastOfSend = 0;
    std::size_t firstOfClear = log.size();
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].path == connectPath(1, 1) || log[i].path == connectPath(2, 1)) {
            lastOfSend = i;
        }
        if (log[i].path == connectPath(1, 4) && firstOfClear == log.size()) {
            firstOfClear = i;
        }
    }
    EXPECT_LT(lastOfSend, firstOfClear);
}

TEST_F(ShowSend, ASendNeverLoadsIntoAPairBeingStaged) {
    connect();
    auto staging = createItem("STAGING");
    auto sent = createItem("SENT");
    // Keeps the loads of the staging job under way while the send picks its pair.
    sim.setRouteLatency("open", std::chrono::milliseconds(100));
    controller->scheduleStage(staging.id);
    // The job has been given its offset once its loads are under way.
    ASSERT_TRUE(waitFor([this] { return sim.requestsInFlight() > 0; }));
    auto [live, timings] = send(sent.id);
    controller->waitForStaging(staging.id);
    auto staged = controller->stagedFor(staging.id);
    ASSERT_TRUE(staged);
    // The offset of the running job was already taken although its pair wasn't ready, so the send
    // had to choose another.
    EXPECT_NE(*live.activeSlot, staged->offset);
    auto slot = 1 + static_cast<int>(*live.activeSlot);
    EXPECT_EQ(slotFile(1, slot), recorder->cardsFor(sent).wall);
    EXPECT_EQ(slotFile(2, slot), recorder->cardsFor(sent).screen);
}

// With every pair pre-staged for other waiting messages, a send takes one of them instead of
// failing; the message it held is loaded again when it is sent.
TEST_F(ShowSend, ASendTakesAPreStagedPairWhenNoneIsFree) {
    connect();
    std::vector<QueueItem> waiting;
    // Three messages fill all three offsets. Each one is waited for, so that no pair is free or
    // still loading when the last item is sent.
    for (const char* message : {"ONE", "TWO", "THREE"}) {
        waiting.push_back(createItem(message));
        controller->scheduleStage(waiting.back().id);
        controller->waitForStaging(waiting.back().id);
        ASSERT_TRUE(controller->stagedFor(waiting.back().id)) << message;
    }
    auto latest = createItem("LATEST");
    auto [live, timings] = send(latest.id);
    ASSERT_TRUE(live.activeSlot);
    auto slot = 1 + static_cast<int>(*live.activeSlot);
    EXPECT_EQ(slotFile(1, slot), recorder->cardsFor(latest).wall);
    EXPECT_EQ(slotFile(2, slot), recorder->cardsFor(latest).screen);
    // Exactly one waiting message may lose its pair. The others must keep theirs, at offsets other
    // than the one now live.
    std::optional<QueueItem> displaced;
    for (const auto& item : waiting) {
        auto staged = controller->stagedFor(item.id);
        if (!staged) {
            EXPECT_FALSE(displaced) << "more than one pair taken";
            displaced = item;
        } else {
            EXPECT_NE(staged->offset, *live.activeSlot);
        }
    }
    ASSERT_TRUE(displaced);

    state->mutateStatus(latest.id, QueueItemStatus::Expired, std::nullopt);
    // The displaced message has no staged pair any more, so this send loads its cards anew, into
    // whichever slot it gets.
    auto [again, againTimings] = send(displaced->id);
    auto againSlot = 1 + static_cast<int>(*again.activeSlot);
    EXPECT_EQ(slotFile(1, againSlot), recorder->cardsFor(*displaced).wall);
}

TEST_F(ShowSend, ClearingConnectsBothClearClips) {
    connect();
    std::string clear = cardsPath("ambertide-clear.png");
    // The clear clips are loaded in the background after the validation, and clearing before that
    // would have nothing to connect.
    ASSERT_TRUE(waitFor([&] { return slotFile(1, 4) == clear && slotFile(2, 4) == clear; }));
    sim.clearRequests();
    controller->clearSurfaces(); // nothing live: still connected and confirmed
    // The two connects may arrive in either order, but there must be no third.
    EXPECT_THAT(connectPaths(),
                ::testing::UnorderedElementsAre(connectPath(1, 4), connectPath(2, 4)));
    EXPECT_THAT(slotState(1, 4), ::testing::StartsWith("Connected"));
    EXPECT_THAT(slotState(2, 4), ::testing::StartsWith("Connected"));

    sim.setRouteStatus("connect", 500, "busy");
    // A failed connect surfaces as the REST client's own error and isn't turned into a ShowError.
    EXPECT_THROW(controller->clearSurfaces(), ResolumeHttpError);
    sim.clearRouteFaults();
    sim.setConnectIgnored(true);
    // The clear clips are connected from the first clearing, which could count as confirmation.
    // After the restart nothing is, so with connects ignored the clear can't be confirmed.
    sim.restart(); // nothing connected any more
    controller->invalidate();
    try {
        controller->clearSurfaces();
        ADD_FAILURE() << "the clear was confirmed";
    } catch (const ShowError& error) {
        EXPECT_STREQ(error.what(), "Resolume didn't confirm the clear clip on both surfaces.");
        // The kind puts the fault with Resolume and not with the request that was made.
        EXPECT_EQ(error.kind(), ShowError::Kind::Upstream);
    }
}

} // namespace
} // namespace ambertide
