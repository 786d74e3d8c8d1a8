/*
 * Checks what a start of the window produces and how a later start finds the running one.
 * launchContent takes the test host flag and a WindowLaunch, whose build function makes the show,
 * and returns a placeholder, the operator window or a failure panel. SingleInstance objects made
 * for the same show path meet at one socket: one listens, and the others ask it to come forward.
 */
#include "fake_show.hpp"
#include "ui/operator_window.hpp"
#include "ui/single_instance.hpp"
#include "ui/window_launch.hpp"
#include "ui_test_support.hpp"

#include <QLabel>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::child;

TEST(WindowLaunchTest, ContentForEachKindOfLaunch) {
    bool built = false;
    WindowLaunch launch;
    // Records the call, to prove that the test host's placeholder comes up without a show being
    // built.
    launch.build = [&]() -> std::shared_ptr<ShowOperations> {
        built = true;
        return std::make_shared<testing::FakeShow>();
    };

    auto placeholder = launchContent(true, launch);
    EXPECT_FALSE(built);
    EXPECT_EQ(static_cast<QLabel*>(placeholder.get())->text(),
              QStringLiteral("Ambertide test host"));

    auto window = launchContent(false, launch);
    EXPECT_TRUE(built);
    EXPECT_NE(dynamic_cast<OperatorWindow*>(window.get()), nullptr);

    // launchContent has to catch the exception and put its message both in the panel and, after
    // "[APP] ", on stderr.
    launch.build = []() -> std::shared_ptr<ShowOperations> {
        throw std::runtime_error("Could not open SQLite database at /data/sqlite/ambertide.db");
    };
    ::testing::internal::CaptureStderr();
    auto panel = launchContent(false, launch);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[APP] Could not open SQLite database at /data/sqlite/ambertide.db\n");
    EXPECT_EQ(child<QLabel>(panel.get(), "failureTitle")->text(),
              QStringLiteral("Ambertide could not start"));
    EXPECT_EQ(child<QLabel>(panel.get(), "failureText")->text(),
              QStringLiteral("Could not open SQLite database at /data/sqlite/ambertide.db"));
    // The temporary panel lives to the end of the full expression, so its label can still be read
    // here.
    EXPECT_EQ(FailurePanel(std::nullopt).findChild<QLabel*>(QStringLiteral("failureText"))->text(),
              QStringLiteral("Unknown error"));
}

TEST(SingleInstanceTest, ALaterStartRaisesTheRunningWindowOfTheSameShow) {
    testing::TempDir dir;
    const QString show = QString::fromStdString(dir.file("show"));
    EXPECT_FALSE(SingleInstance(show).raiseRunning());

    // The running window answers on a thread of its own, as another process would.
    std::atomic<int> raised = 0;
    QThread running;
    // It has no parent, since an object with one cannot move to another thread. Its own thread
    // deletes it on finishing.
    auto* first = new SingleInstance(show);
    first->moveToThread(&running);
    QObject::connect(&running, &QThread::finished, first, &QObject::deleteLater);
    running.start();
    std::atomic<bool> listening = false;
    // The call is queued to the other thread, so the flag tells when listening has really begun.
    QMetaObject::invokeMethod(first, [&] { listening = first->listen([&] { ++raised; }); });
    ASSERT_TRUE(testing::waitFor([&] { return listening.load(); }));

    EXPECT_TRUE(SingleInstance(show).raiseRunning());
    // The callback must have run by the time raiseRunning() returns, so there is no wait here.
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(SingleInstance(show + QStringLiteral("-other")).raiseRunning());
    EXPECT_NE(SingleInstance(show).socketPath(),
              SingleInstance(show + QStringLiteral("-other")).socketPath());
    // Ends the thread, and with it the listener, before the next instance takes over the socket.
    running.quit();
    running.wait();

    // Once the running window is gone, the next one serves the same show.
    SingleInstance next(show);
    EXPECT_TRUE(next.listen([] {}));
}

} // namespace
} // namespace ambertide
