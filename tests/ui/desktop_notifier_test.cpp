/*
 * Runs the notifier against a real but private D-Bus daemon, on which a fake object answers the
 * desktop's Notify calls. The test process holds both ends: the notifier sends, the event loop
 * hands the call to the fake, and the id in its reply must come back as the one the next notice of
 * that kind replaces. A second test points the notifier at a socket that does not exist and
 * captures Qt's messages to show that it stays silent.
 */
#include "ui/desktop_notifier.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace ambertide {
namespace {

// The desktop's notification service as far as Notify goes: keeps each call's arguments and
// answers with ids from 41 on.
class FakeNotifications : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves a call other than Notify unhandled, and Qt then answers it with an
    // error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("Notify")) {
            return false;
        }
        // Stored before the reply is built, so the size already counts this call: the first gets
        // 41 + 1 - 1 = 41, the second 42.
        calls.push_back(message.arguments());
        connection.send(
            message.createReply(QVariant::fromValue(std::uint32_t(41 + calls.size() - 1))));
        return true;
    }
    std::vector<QList<QVariant>> calls;
};

// A bus of the test's own, so nothing reaches the desktop the tests run on.
class PrivateBus {
public:
    // Leaves the address empty when the daemon is not installed or ends before printing a line;
    // the test skips on that.
    PrivateBus() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) {
            return;
        }
        daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        // Output may arrive in pieces, so this waits for a whole line; the wait returns false once
        // the daemon has ended, which stops the loop.
        while (daemon.waitForReadyRead(-1) && !daemon.canReadLine()) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        // The name must match the one given to connectToBus, as Qt keeps connections by name for
        // the whole process.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
        daemon.terminate();
        daemon.waitForFinished(-1);
    }
    QProcess daemon;
    QString address;
};

QVariantMap hintsOf(const QList<QVariant>& call) {
    // Hints are the seventh argument of Notify and arrive still marshalled, so a plain map
    // conversion of the variant would not do.
    return qdbus_cast<QVariantMap>(call.at(6));
}

TEST(DesktopNotifierTest, NoticesReachTheNotificationServiceAndReplaceTheirKind) {
    PrivateBus bus;
    if (bus.address.isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    QDBusConnection desktop =
        QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-desktop"));
    ASSERT_TRUE(desktop.isConnected());
    FakeNotifications service;
    ASSERT_TRUE(
        desktop.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));

    SessionBusNotifier notifier(bus.address);
    struct Step {
        DesktopNotice notice;
        std::uint32_t replaces;
        uchar urgency;
    };
    // The first notice replaces nothing (0), the second replaces the first's id 41, and the third,
    // of another kind, starts again at 0.
    const Step steps[] = {
        {{DesktopNotice::Kind::Messages, QStringLiteral("New message from table 12"),
          QStringLiteral("Happy birthday!"), false},
         0,
         1},
        {{DesktopNotice::Kind::Messages, QStringLiteral("2 new phone messages"),
          QStringLiteral("Latest, from table 5: Cheers"), false},
         41,
         1},
        // Another kind stands beside the messages' notice.
        {{DesktopNotice::Kind::Outage, QStringLiteral("Resolume: unreachable"),
          QStringLiteral("Resolume at 10.0.0.5:8080 refused the connection"), true},
         0,
         2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.notice.summary.toStdString());
        const std::size_t before = service.calls.size();
        notifier.notify(step.notice);
        // The call reaches the fake only while this thread's event loop runs, so the test has to
        // wait rather than look at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() == before + 1; }));
        const QList<QVariant>& call = service.calls.back();
        ASSERT_EQ(call.size(), 8);
        EXPECT_EQ(call.at(0).toString(), QStringLiteral("Ambertide"));
        EXPECT_EQ(call.at(1).value<std::uint32_t>(), step.replaces);
        EXPECT_EQ(call.at(3).toString(), step.notice.summary);
        EXPECT_EQ(call.at(4).toString(), step.notice.body);
        EXPECT_EQ(hintsOf(call).value(QStringLiteral("urgency")).value<uchar>(), step.urgency);
        EXPECT_EQ(hintsOf(call).value(QStringLiteral("desktop-entry")).toString(),
                  QStringLiteral("org.ambertide.Ambertide"));
        // The desktop's answer names the notice the next one of its kind replaces.
        const auto answered = std::uint32_t(41 + before);
        // The ids run 41, 42, 43 over the three steps. Without this wait the next notice could go
        // out before the answer arrived and carry 0 instead of 41.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return notifier.replacing(step.notice.kind) == answered; }));
    }
}

// A show server has no desktop: notices go nowhere, at once, and nothing is said about it.
TEST(DesktopNotifierTest, WithoutABusNoticesGoNowhereQuietly) {
    // A message handler is a plain function pointer, so the lambda cannot capture and needs a
    // static to write to; it is cleared in case the test is repeated in one process.
    static std::vector<QString> said;
    said.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { said.push_back(text); });
    {
        // The inner scope destroys the notifier while the handler is still installed, so anything
        // said during its teardown is caught too.
        SessionBusNotifier notifier(QStringLiteral("unix:path=/nonexistent/ambertide-bus"));
        for (int notice = 0; notice < 3; ++notice) {
            notifier.notify({DesktopNotice::Kind::Messages, QStringLiteral("New message"),
                             QStringLiteral("Hi"), false});
        }
        EXPECT_EQ(notifier.replacing(DesktopNotice::Kind::Messages), 0u);
    }
    qInstallMessageHandler(before);
    // The streamed part is evaluated only on failure, when the list has a first entry to show.
    EXPECT_TRUE(said.empty()) << said.front().toStdString();
}

} // namespace
} // namespace ambertide
