// A show with a window under a service manager: the window's main loop feeds the watchdog and
// keeps the status line current, as the headless show does.

#include "app/service_heartbeat.hpp"
#include "notify_listener.hpp"
#include "program.hpp"
#include "test_support.hpp"

#include <csignal>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::NotifyListener;

TEST(ServiceHeartbeatTest, EachBeatKeepsTheWatchdogFedAndSendsTheStatusWhenItChanges) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    struct Beat {
        std::string status;
        std::optional<std::string> sent;
    };
    struct Case {
        std::optional<microseconds> watchdog;
        milliseconds interval;
        std::vector<Beat> beats; // the first is the one the heartbeat starts with
    };
    const Case cases[] = {
        {microseconds(200000),
         milliseconds(100),
         {{"Resolume connecting", "WATCHDOG=1\nSTATUS=Resolume connecting"},
          {"Resolume connecting", "WATCHDOG=1"},
          {"Resolume connected", "WATCHDOG=1\nSTATUS=Resolume connected"}}},
        // Without the watchdog, a beat says only what changed.
        {std::nullopt,
         milliseconds(2000),
         {{"Resolume connecting", "STATUS=Resolume connecting"},
          {"Resolume connecting", std::nullopt},
          {"Resolume connected", "STATUS=Resolume connected"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval.count());
        testing::TempDir dir;
        NotifyListener manager(dir.file("notify"));
        std::string status = c.beats.front().status;
        {
            ServiceHeartbeat heartbeat(ServiceNotifier(dir.file("notify")), c.watchdog,
                                       [&status] { return status; });
            EXPECT_EQ(heartbeat.interval(), c.interval);
            EXPECT_EQ(manager.next(), c.beats.front().sent);
            for (std::size_t beat = 1; beat < c.beats.size(); ++beat) {
                status = c.beats[beat].status;
                heartbeat.beat();
                EXPECT_EQ(manager.waiting(), c.beats[beat].sent) << beat;
            }
        }
        EXPECT_EQ(manager.next(), "STOPPING=1");
    }
}

TEST(WindowService, UnderAServiceManagerTheWindowReportsReadinessStatusAndFeedsTheWatchdog) {
    testing::TempDir dir;
    NotifyListener manager(dir.file("notify"));
    testing::Program window({"--demo", "--data-dir", dir.file("show")},
                            {"QT_QPA_PLATFORM=offscreen", "NOTIFY_SOCKET=" + dir.file("notify"),
                             "WATCHDOG_USEC=200000", "AMBERTIDE_LAN_PORT=0"});
    EXPECT_TRUE(manager.until("READY=1")) << window.text();
    // The port is a free one here, so the status names whichever the show listens on.
    EXPECT_TRUE(
        manager.until("STATUS=Resolume connected \u00b7 0 queued \u00b7 0 live \u00b7 LAN :"))
        << window.text();
    // Fed again and again from the window's main loop.
    for (int beat = 0; beat < 3; ++beat) {
        EXPECT_TRUE(manager.until("WATCHDOG=1")) << window.text();
    }
    window.signal(SIGTERM);
    EXPECT_TRUE(manager.until("STOPPING=1")) << window.text();
    EXPECT_EQ(window.exitStatus(), 0) << window.text();
}

} // namespace
} // namespace ambertide
