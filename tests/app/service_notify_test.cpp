// The service manager's protocol, against a socket the test listens on as systemd would.

#include "app/service_notify.hpp"
#include "notify_listener.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ambertide {
namespace {

using testing::NotifyListener;

TEST(ServiceNotify, SendsEachStateAsOneDatagram) {
    testing::TempDir dir;
    // An abstract name lives outside the file system, so the temporary directory cannot keep it
    // apart from others; the process id does that for test processes running side by side.
    const std::string abstractName = "@ambertide-notify-test-" + std::to_string(::getpid());
    for (const std::string& address : {dir.file("notify"), abstractName}) {
        SCOPED_TRACE(address);
        NotifyListener listener(address);
        ServiceNotifier notifier{address};
        ASSERT_TRUE(notifier.active());
        EXPECT_TRUE(notifier.send("READY=1"));
        // One send may carry several assignments separated by a newline. They must stay in one
        // datagram, so the listener's second next() returns both lines together.
        EXPECT_TRUE(notifier.send("WATCHDOG=1\nSTATUS=Resolume connected"));
        EXPECT_EQ(listener.next(), "READY=1");
        EXPECT_EQ(listener.next(), "WATCHDOG=1\nSTATUS=Resolume connected");
    }
    // Without NOTIFY_SOCKET, or with one that is no socket address, nothing is sent.
    for (const std::optional<std::string>& address :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/path")}) {
        ServiceNotifier notifier{address};
        EXPECT_FALSE(notifier.active());
        EXPECT_FALSE(notifier.send("READY=1"));
    }
}

TEST(ServiceNotify, WatchdogIntervalFromItsVariables) {
    using std::chrono::microseconds;
    struct Case {
        std::optional<std::string> usec;
        std::optional<std::string> pid;
        std::optional<microseconds> interval;
    };
    // With 4242 passed as the own process id, 30000000 microseconds (30 seconds) count when the
    // pid is absent or equal to it. A zero or a text that is no number gives no interval at all
    // rather than an interval of zero.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {"30000000", std::nullopt, microseconds(30000000)},
        {"30000000", "4242", microseconds(30000000)},
        // Meant for another process of the unit.
        {"30000000", "4243", std::nullopt},
        {"0", std::nullopt, std::nullopt},
        {"soon", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(watchdogInterval(c.usec, c.pid, 4242), c.interval) << c.usec.value_or("-");
    }
}

TEST(ServiceNotify, StatusLineCountsTheQueueAndNamesThePort) {
    ShowSnapshot snapshot;
    snapshot.status.resolume = ResolumeState::Connected;
    // Three queued, one live and one failed item, deliberately interleaved: the failed one must
    // show up in neither count.
    for (auto status : {QueueItemStatus::Queued, QueueItemStatus::Live, QueueItemStatus::Queued,
                        QueueItemStatus::Failed, QueueItemStatus::Queued}) {
        QueueItem item;
        item.status = status;
        snapshot.items.push_back(item);
    }
    EXPECT_EQ(serviceStatus(snapshot, 41238),
              "Resolume connected \u00b7 3 queued \u00b7 1 live \u00b7 LAN :41238");
    snapshot.items.clear();
    snapshot.status.resolume = ResolumeState::Unreachable;
    // A missing port turns the last part into "LAN off", while counts of zero are still written
    // out.
    EXPECT_EQ(serviceStatus(snapshot, std::nullopt),
              "Resolume unreachable \u00b7 0 queued \u00b7 0 live \u00b7 LAN off");
}

} // namespace
} // namespace ambertide
