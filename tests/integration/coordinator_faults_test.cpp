// The coordinator keeps a live item's way off the air and the queue in agreement with the wall
// through Resolume's faults: each run puts an item on air, injects one fault, and checks how the
// item ends (or stays) and what was logged.

#include "coordinator_fixture.hpp"

#include <regex>
#include <variant>

namespace ambertide {
namespace {

using testing::eventually;

// Each row of RUNS is one parameter of a single test body, which starts the show with a recording
// logger, sends a rendered item live, calls the row's fault and then waits for the stored status
// the row names. The class is declared ahead because a row's fault takes the test object by
// reference, while the test class takes the row type as its parameter. Log lines reach the test
// through a mutex-guarded vector, since the coordinator may log while the test thread searches it.
// A fault left in place by the row stays in force while the item ends.
class CoordinatorFaults;

struct LiveFaultRun {
    const char* name;
    // At 1500 ms the item's own expiry ends the run; at 600000 ms the expiry lies ten minutes off,
    // far past the 60 seconds eventually() waits, so only the fault can bring the end.
    std::int64_t autoClearAfterMs;
    // Injects the fault once the item is live, and heals what must heal.
    std::function<void(CoordinatorFaults&, const QueueItem&)> fault;
    QueueItemStatus endsAs;
    // Pattern of a line the run must log once, "ID" standing for the item's first 8 characters.
    std::string logLine;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const LiveFaultRun& run, std::ostream* out) {
    *out << run.name;
}

class CoordinatorFaults : public testing::CoordinatorFixture,
                          public ::testing::WithParamInterface<LiveFaultRun> {
public:
    using CoordinatorFixture::coordinator;
    using CoordinatorFixture::sim;
    using CoordinatorFixture::stored;

    void startLogged() {
        AppCoordinator::Options chosen = options();
        // The callback holds its own shared_ptr to the lines. This class's members are destroyed
        // before the base destructor calls shutdownSync, so a line logged during that shutdown
        // still needs a living mutex and vector.
        chosen.log = [lines = lines](const std::string& line) {
            std::lock_guard guard(lines->first);
            lines->second.push_back(line);
        };
        startShow(chosen);
    }
    // The setting goes in before the send, so the item is already under the row's expiry time when
    // it goes live.
    QueueItem onAir(const std::string& message, std::int64_t autoClearAfterMs) {
        coordinator->updateSettings({{"autoClearAfterMs", autoClearAfterMs}});
        return live(message);
    }
    int linesMatching(const std::string& pattern) {
        std::lock_guard guard(lines->first);
        const std::regex expression(pattern);
        return static_cast<int>(
            std::count_if(lines->second.begin(), lines->second.end(), [&](const std::string& line) {
                // regex_match must cover the whole line, so a pattern that leaves the rest of a
                // line open has to say so with ".*".
                return std::regex_match(line, expression);
            }));
    }
    bool shownOnBothSurfaces(const QueueItem& item) {
        const auto surfaces = inside(coordinator).show().status().surfaces;
        int shown = 0;
        for (const auto& [surface, view] : surfaces) {
            // get_if gives null for a surface showing anything but a card, and such a surface
            // counts as zero.
            const auto* card = std::get_if<SurfaceLiveView::Card>(&view.value);
            shown += card && card->itemId == item.id ? 1 : 0;
        }
        return shown == 2;
    }

    std::shared_ptr<std::pair<std::mutex, std::vector<std::string>>> lines =
        std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
};

// An operation the stand-in refuses once with a 500 on its trigger.
std::function<void(CoordinatorFaults&, const QueueItem&)>
refusedOnce(std::function<void(AppCoordinator&, const QueueItem&)> operation) {
    return [operation](CoordinatorFaults& run, const QueueItem& item) {
        run.sim.setRouteStatus("connect", 500, "clear failed");
        EXPECT_ANY_THROW(operation(*run.coordinator, item));
        // The route is healed before the 1500 ms expiry comes due; the pending timer checked below
        // is what then ends the item, since the refused operation is not tried again here.
        run.sim.clearRouteFaults();
        EXPECT_EQ(run.stored(item.id).status, QueueItemStatus::Live);
        EXPECT_TRUE(inside(run.coordinator).expiryTimers().pending(item.id));
    };
}

const LiveFaultRun RUNS[] = {
    {"AClearAnswered500OnceStillEndsAtItsExpiry", 1500,
     refusedOnce([](AppCoordinator& show, const QueueItem&) { show.clearLive(); }),
     QueueItemStatus::Expired, ""},
    {"ACancelAnswered500OnceStillEndsAtItsExpiry", 1500,
     refusedOnce([](AppCoordinator& show, const QueueItem& item) { show.cancelItem(item.id); }),
     QueueItemStatus::Expired, ""},
    {"AnExpiryThatKeepsFailingLogsOncePerCause", 600000,
     [](CoordinatorFaults& run, const QueueItem& item) {
         run.sim.setRouteStatus("connect", 500, "clear failed");
         // A delay of 0 replaces the ten-minute expiry with one due at once, while the route is
         // still refusing; failures then repeat at the fixture's 20 ms retry interval.
         run.coordinator->scheduleAutoExpire(item, 0);
         // The count includes the connects that put the card up, so the threshold sits well above
         // what the send alone makes. A failed ASSERT in here leaves only this lambda, not the
         // test.
         ASSERT_TRUE(eventually([&] { return run.sim.requests("connect").size() >= 6; }));
         EXPECT_EQ(run.stored(item.id).status, QueueItemStatus::Live);
         run.sim.clearRouteFaults();
     },
     QueueItemStatus::Expired, R"(\[APP\] Expiry of ID failed, trying again: .*clear failed.*)"},
    {"ARestartWhileLiveShowsItAgainForTheRestOfItsTime", 600000,
     [](CoordinatorFaults& run, const QueueItem& item) {
         run.sim.restart();
         ASSERT_TRUE(eventually([&] {
             return run.linesMatching(R"(\[RESOLUME\] Showed .* again.*)") == 1 &&
                    run.shownOnBothSurfaces(item);
         }));
         EXPECT_EQ(run.stored(item.id).status, QueueItemStatus::Live);
         // A clear that succeeds ends the item as Canceled, without waiting out its ten minutes.
         run.coordinator->clearLive();
     },
     QueueItemStatus::Canceled, R"(\[RESOLUME\] Live ID is on neither surface)"},
    {"ARestartWhileLiveThatCannotShowItAgainExpiresIt", 600000,
     [](CoordinatorFaults& run, const QueueItem&) {
         // Set before the restart, or the coordinator could get the card back up in between. It is
         // never undone, so the item has to end while connects still have no effect.
         run.sim.setConnectIgnored(true);
         run.sim.restart();
     },
     QueueItemStatus::Expired,
     R"(\[APP\] Ended ID as expired, its card was on neither surface: .*)"},
};

TEST_P(CoordinatorFaults, TheLiveItemAlwaysHasAWayOffTheAir) {
    const LiveFaultRun& run = GetParam();
    startLogged();
    const QueueItem item = onAir(run.name, run.autoClearAfterMs);
    run.fault(*this, item);
    ASSERT_TRUE(eventually([&] { return stored(item.id).status == run.endsAs; }))
        << static_cast<int>(stored(item.id).status);
    EXPECT_FALSE(inside(coordinator).expiryTimers().pending(item.id));
    if (!run.logLine.empty()) {
        // Every "ID" in the pattern is replaced: for an item id beginning 1a2b3c4d, "Ended ID as
        // expired" becomes "Ended 1a2b3c4d as expired".
        const std::string pattern =
            std::regex_replace(run.logLine, std::regex("ID"), item.id.substr(0, 8));
        // Exactly one, so a retry that logs the same cause again fails the run just as a missing
        // line does.
        EXPECT_EQ(linesMatching(pattern), 1) << pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CoordinatorFaults, ::testing::ValuesIn(RUNS),
                         [](const auto& run) { return std::string(run.param.name); });

} // namespace
} // namespace ambertide
