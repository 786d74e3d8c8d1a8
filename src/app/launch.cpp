#include "app/launch.hpp"

#include "app/admin_commands.hpp"
#include "app/demo_resolume.hpp"
#include "app/join_code.hpp"
#include "app/service_notify.hpp"
#include "core/errors.hpp"
#include "core/log_line.hpp"
#include "render/offscreen.hpp"

#include <QGuiApplication>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace ambertide {

namespace {

void printOut(const std::string& text) {
    [[maybe_unused]] auto written = ::write(STDOUT_FILENO, text.data(), text.size());
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A port number from 0 (any free port) to 65535.
std::optional<std::uint16_t> lanPortOf(const std::string& text) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Builds the show on `root`, or prints why it cannot and returns nothing.
std::optional<RunningShow> buildShow(const CommandLine& line, const std::string& root) {
    try {
        return openShow(line, root);
    } catch (...) {
        writeLog("[APP] " + AppCoordinator::describe(std::current_exception()));
        return std::nullopt;
    }
}

int runHeadless(const CommandLine& line, int& argc, char** argv) {
    // Blocked before any thread starts, so every thread inherits the mask and the signals wait
    // for the sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Declared in this order so that the show goes before Qt, and Qt before its directory.
    std::optional<PrivateRuntimeDirectory> runtime;
    std::optional<QGuiApplication> application;
    std::optional<RunningShow> show;
    if (isRunningTests()) {
        writeLog("Ambertide test host");
    } else {
        // The cards are drawn with Qt, which needs its application object; a show without a
        // window renders on the offscreen platform whatever the session would choose.
        runtime.emplace();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application.emplace(argc, argv);

        const std::string root = line.dataDir.value_or(Storage::supportRoot());
        show = buildShow(line, root);
        if (!show) {
            return EXIT_FAILURE;
        }
        show->coordinator->startIfNeeded();
        // The journal has no keyboard to press Ctrl+C on.
        writeLog("Ambertide is running without a window, data in " + root +
                 (logsToJournal() ? "." : ". Press Ctrl+C to stop."));
    }

    const ServiceNotifier notifier = ServiceNotifier::fromEnvironment();
    waitForStop(stopSignals, notifier, [&show] {
        return show ? serviceStatus(show->coordinator->snapshot(),
                                    show->coordinator->listeningLanPort())
                    : std::string("Ambertide test host");
    });
    notifier.send("STOPPING=1");
    const bool lanFailed = show && show->lanFailed && *show->lanFailed;
    if (show) {
        show->coordinator->shutdownSync();
        // Read after the shutdown, which stopped the expiry timers: no item ends meanwhile.
        if (auto live = show->coordinator->snapshot().activeItemId) {
            writeLog("[APP] Left " + live->substr(0, 8) +
                     " on air; its expiry is armed again at the next start.");
        }
        // A task finishing its last step may still hold the coordinator: it goes before Qt.
        std::weak_ptr<AppCoordinator> coordinator = show->coordinator;
        show.reset();
        while (!coordinator.expired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A show that cannot be reached fails, so that the service manager may start it again.
    return lanFailed ? EXIT_FAILURE : EXIT_SUCCESS;
}

} // namespace

RunningShow openShow(const CommandLine& line, const std::string& root) {
    RunningShow show;
    std::filesystem::create_directories(root);
    auto acquired = InstanceLock::acquire(root);
    if (auto* busy = std::get_if<InstanceLock::Busy>(&acquired)) {
        throw ShowError::conflict(InstanceLock::busyMessage(root, *busy));
    }
    show.lock.emplace(std::move(std::get<InstanceLock>(acquired)));
    // Settings written past the checks, by hand, are named at every start.
    for (const auto& problem : invalidStoredSettings(root).value_or(std::vector<std::string>())) {
        writeLog("[APP] Invalid setting " + problem + "; ambertide --check-config lists them all",
                 LogPriority::Warning);
    }

    AppCoordinator::Options options = AppCoordinator::productionOptions(root);
    if (auto port = environment("AMBERTIDE_LAN_PORT")) {
        const auto value = lanPortOf(*port);
        if (!value) {
            throw ShowError::badRequest("AMBERTIDE_LAN_PORT must be a port number from 0 to 65535");
        }
        options.lanPort = *value;
    }
    if (line.headless) {
        show.lanFailed = std::make_shared<std::atomic<bool>>(false);
        // Phones join by the URL or its QR code; without a network, this computer's own. The
        // journal gets the URL alone.
        options.onLanListening = [](std::uint16_t port) {
            const std::vector<std::string> addresses = lanAddresses();
            const std::string url =
                joinUrl(addresses.empty() ? "127.0.0.1" : addresses.front(), port);
            std::string banner =
                logsToJournal() ? "Phones join the show at " + url : joinBanner(url);
            if (banner.ends_with('\n')) {
                banner.pop_back();
            }
            writeLog(banner, LogPriority::Info);
            // Phones on another network of this computer reach it there.
            for (std::size_t other = 1; other < addresses.size(); ++other) {
                writeLog("Also reachable at " + joinUrl(addresses[other], port), LogPriority::Info);
            }
            ServiceNotifier::fromEnvironment().send("READY=1");
        };
        // Stopped as by a signal, so that the show shuts down in order, then exits failed.
        options.onLanFailed = [failed = show.lanFailed](std::int64_t, const std::string&) {
            *failed = true;
            ::kill(::getpid(), SIGTERM);
        };
    } else {
        // A show with a window is ready, as one without, once phones can reach it.
        options.onLanListening = [](std::uint16_t) {
            ServiceNotifier::fromEnvironment().send("READY=1");
        };
    }
    if (line.demo) {
        show.demo = std::make_shared<DemoResolume>();
        options.resolumeTargetOverride = [target = show.demo->target()] { return target; };
        writeLog(show.demo->listeningLine());
    }
    show.coordinator = AppCoordinator::create(options);
    std::weak_ptr<AppCoordinator> coordinator = show.coordinator;
    show.control =
        std::make_unique<ControlSocket>(root, [coordinator](const nlohmann::json& request) {
            auto running = coordinator.lock();
            if (!running) {
                return nlohmann::json{{"error", SHOW_STOPPING_MESSAGE}};
            }
            nlohmann::json reply = answerControlRequest(*running, request);
            if (!reply.contains("error") && request.contains("patch")) {
                // The keys only: a PIN's value never reaches the log.
                std::string keys;
                for (const auto& [key, value] : request["patch"].items()) {
                    keys += (keys.empty() ? "" : ", ") + key;
                }
                writeLog("[APP] Settings changed from the command line: " + keys);
            }
            return reply;
        });
    return show;
}

bool isRunningTests() {
    static const bool runningTests = std::getenv("XCTestConfigurationFilePath") != nullptr;
    return runningTests;
}

int runApplication(int& argc, char** argv, const WindowMode& windowMode) {
    const std::string program =
        argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "ambertide";
    CommandLine line;
    try {
        line = parseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc),
                                environment("AMBERTIDE_DATA_DIR"));
    } catch (const UsageError& error) {
        std::string usage = usageText(program);
        usage.pop_back(); // the line break logLine adds
        writeLog(program + ": " + error.what() + "\n\n" + usage);
        return 2;
    }
    if (line.help) {
        printOut(usageText(program));
        return EXIT_SUCCESS;
    }
    if (line.version) {
        printOut(versionText() + "\n");
        return EXIT_SUCCESS;
    }
    if (line.admin) {
        AdminOutcome outcome =
            runAdminCommand(*line.admin, line.dataDir.value_or(Storage::supportRoot()));
        printOut(outcome.out);
        [[maybe_unused]] auto written =
            ::write(STDERR_FILENO, outcome.err.data(), outcome.err.size());
        return outcome.status;
    }
    if (!line.headless && windowMode) {
        return windowMode(line, argc, argv);
    }
    if (!line.headless) {
        writeLog("This program has no window. Run it with --headless to run the show without "
                 "one.");
        return EXIT_FAILURE;
    }
    return runHeadless(line, argc, argv);
}

} // namespace ambertide
