#include "app/launch.hpp"

#include "app/app_coordinator.hpp"
#include "app/command_line.hpp"

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace ambertide {

namespace {

// One line to standard error in one write; a failing write is ignored.
void logLine(const std::string& text) {
    std::string line = text + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

int runHeadless(const CommandLine& line) {
    // Blocked before any thread starts, so every thread inherits the mask and the signals wait
    // for the sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::shared_ptr<AppCoordinator> coordinator;
    if (isRunningTests()) {
        logLine("Ambertide test host");
    } else {
        try {
            coordinator = AppCoordinator::productionCoordinator(line.dataDir);
        } catch (...) {
            std::string launchError = AppCoordinator::describe(std::current_exception());
            logLine("[APP] " + launchError);
            return EXIT_FAILURE;
        }
        logLine("Ambertide is running without a window, data in " +
                line.dataDir.value_or(Storage::supportRoot()) + ". Press Ctrl+C to stop.");
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    if (coordinator) {
        coordinator->shutdownSync();
    }
    return EXIT_SUCCESS;
}

} // namespace

bool isRunningTests() {
    static const bool runningTests = std::getenv("XCTestConfigurationFilePath") != nullptr;
    return runningTests;
}

int runApplication(int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "ambertide";
    CommandLine line;
    try {
        line = parseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc),
                                environment("AMBERTIDE_DATA_DIR"));
    } catch (const UsageError& error) {
        logLine(program + ": " + error.what() + "\n\n" + usageText(program));
        return 2;
    }
    if (line.help) {
        std::string text = usageText(program);
        [[maybe_unused]] auto written = ::write(STDOUT_FILENO, text.data(), text.size());
        return EXIT_SUCCESS;
    }
    if (!line.headless) {
        logLine("Ambertide has no window yet. Run it with --headless to run the show without "
                "one.");
        return EXIT_FAILURE;
    }
    return runHeadless(line);
}

} // namespace ambertide
