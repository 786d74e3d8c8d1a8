#include "ui/window_launch.hpp"

#include "app/launch.hpp"
#include "app/service_heartbeat.hpp"
#include "core/errors.hpp"
#include "core/log_line.hpp"
#include "state/show_operations.hpp"
#include "ui/brand.hpp"
#include "ui/operator_window.hpp"
#include "ui/single_instance.hpp"
#include "ui/translations.hpp"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace ambertide {

namespace {

bool hasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

// SIGINT, SIGTERM and SIGHUP end the window mode through the main loop, never in a handler. Blocked
// before any thread starts, so every thread inherits the mask and the signals reach the
// descriptor.
int blockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Qt ends the process with exit() when the display connection breaks (the X server or the
// compositor went away): the show shuts down from the exit handler then, while the main loop is
// still running.
std::atomic<const std::function<void()>*> shutdownAtExit{nullptr};

void shutDownOnExit() {
    if (const auto* shutdown = shutdownAtExit.exchange(nullptr)) {
        writeLog("[APP] The display connection was lost; shutting the show down.");
        (*shutdown)();
    }
}

void bringForward(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

FailurePanel::FailurePanel(const std::optional<std::string>& launchError, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("failurePanel"));
    setWindowTitle(QStringLiteral("Ambertide"));
    setFixedSize(420, 240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(new BrandWordmarkView(20, 320, this), 0, Qt::AlignHCenter);
    auto* title = brandLabel(tr("Ambertide could not start"), Brand::font(16, QFont::DemiBold),
                             Qt::white, this);
    title->setObjectName(QStringLiteral("failureTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* error =
        brandLabel(QString::fromStdString(launchError.value_or(tr("Unknown error").toStdString())),
                   Brand::font(12), Brand::supporting(), this);
    error->setObjectName(QStringLiteral("failureText"));
    error->setAlignment(Qt::AlignCenter);
    error->setWordWrap(true);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error);
    column->addStretch(1);
}

void FailurePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::windowBackground());
}

TestHostPlaceholder::TestHostPlaceholder(QWidget* parent)
    : QLabel(QStringLiteral("Ambertide test host"), parent) {
    setObjectName(QStringLiteral("testHost"));
    setAlignment(Qt::AlignCenter);
    setMinimumSize(40, 20);
}

std::unique_ptr<QWidget> launchContent(bool testHost, const WindowLaunch& launch) {
    if (testHost) {
        return std::make_unique<TestHostPlaceholder>();
    }
    try {
        return std::make_unique<OperatorWindow>(launch.build());
    } catch (...) {
        const std::string launchError = describe(std::current_exception());
        writeLog("[APP] " + launchError);
        return std::make_unique<FailurePanel>(launchError);
    }
}

int runWindowApplication(int& argc, char** argv, const WindowLaunch& launch) {
    if (!hasDisplay()) {
        writeLog("Ambertide needs a display for its window. Run it with --headless to run the "
                 "show without one.");
        return EXIT_FAILURE;
    }
    const int stopSignals = blockStopSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ambertide"));
    installTranslations(application);
    // The desktop entry's id, so that the desktop matches the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ambertide.Ambertide"));
    // X11 shows the window's own icon: the installed one from the icon theme.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.ambertide.Ambertide")));
    QApplication::setQuitOnLastWindowClosed(true);
    Brand::apply(application);

    const bool testHost = isRunningTests();
    SingleInstance instance(QString::fromStdString(launch.instanceKey));
    if (!testHost && instance.raiseRunning()) {
        writeLog("Ambertide is already running on this data; its window was brought forward.");
        return EXIT_SUCCESS;
    }

    if (testHost) {
        writeLog("Ambertide test host");
    }
    std::unique_ptr<QWidget> window = launchContent(testHost, launch);
    auto* operatorWindow = dynamic_cast<OperatorWindow*>(window.get());
    if (operatorWindow) {
        writeLog("Ambertide is running, data in " + launch.instanceKey + ".");
    }
    // Only a window whose show opened answers later starts: once the cause of a failure is
    // gone, the next start runs the show instead of raising the failure panel.
    if (operatorWindow) {
        instance.listen([&window] { bringForward(*window); });
    }
    if (operatorWindow) {
        // Logging out takes the message off the wall without asking, then quits.
        QObject::connect(
            &application, &QGuiApplication::commitDataRequest, operatorWindow,
            [operatorWindow](QSessionManager&) { operatorWindow->endShowForLogout(); });
    }
    QSocketNotifier stopNotifier(stopSignals, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, [stopSignals] {
        signalfd_siginfo info;
        [[maybe_unused]] auto bytes = ::read(stopSignals, &info, sizeof info);
        // A stop signal has nobody to answer the quit question: a message on the wall stays
        // there, as in a show without a window, and its expiry is armed again at the next start.
        QApplication::exit(0);
    });
    const std::function<void()> shutdownOnLostDisplay = launch.shutdown;
    if (operatorWindow) {
        static std::once_flag registered;
        std::call_once(registered, [] { std::atexit(shutDownOnExit); });
        shutdownAtExit = &shutdownOnLostDisplay;
    }
    window->show();
    const int status = application.exec();
    shutdownAtExit = nullptr;

    // Running calls are asked to stop before the show goes, and have ended before the window
    // does.
    if (operatorWindow) {
        operatorWindow->stopBackgroundCalls();
        launch.shutdown();
    }
    const bool failed = !testHost && !operatorWindow;
    window.reset();
    ::close(stopSignals);
    // A launch that failed says so in its exit status too, once its panel is closed.
    return failed ? EXIT_FAILURE : status;
}

int runWindowMode(const CommandLine& line, int& argc, char** argv) {
    const std::string root = line.dataDir.value_or(Storage::supportRoot());
    // Outlives the window, which holds the coordinator too; the directory lock goes last.
    RunningShow show;
    // Under a service manager the window's main loop feeds the watchdog; gone before Qt is.
    std::optional<ServiceHeartbeat> heartbeat;
    WindowLaunch launch;
    launch.instanceKey = root;
    launch.build = [&]() -> std::shared_ptr<ShowOperations> {
        show = openShow(line, root);
        heartbeat.emplace(ServiceNotifier::fromEnvironment(), watchdogFromEnvironment(),
                          [coordinator = show.coordinator] {
                              return serviceStatus(coordinator->snapshot(),
                                                   coordinator->listeningLanPort());
                          });
        return show.coordinator;
    };
    launch.shutdown = [&] {
        heartbeat.reset();
        stopShow(*show.coordinator);
    };
    return runWindowApplication(argc, argv, launch);
}

} // namespace ambertide
