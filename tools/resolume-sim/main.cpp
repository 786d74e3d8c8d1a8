// ambertide-resolume-sim: serves the Resolume stand-in until SIGINT or SIGTERM.

#include "resolume-sim/resolume_sim.hpp"
#include "resolume-sim/sim_command_line.hpp"

#include <csignal>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>

namespace {

using ambertide::ResolumeSim;
using Clock = std::chrono::steady_clock;

// How long a restarted Arena answers with a default composition before its own.
constexpr std::chrono::milliseconds DEFAULT_COMPOSITION_AFTER_RESTART{1200};

// Called before the server starts, so that even the first request meets the chosen faults.
void applyFaults(ResolumeSim& sim, const ambertide::SimCommandLine& line) {
    for (const auto& [route, ms] : line.routeLatencies) {
        sim.setRouteLatency(route, std::chrono::milliseconds(ms));
    }
    for (const auto& [route, status] : line.routeStatuses) {
        sim.setRouteStatus(route, status, "Stand-in fault: status " + std::to_string(status));
    }
    sim.setConnectIgnored(line.ignoreConnect);
    sim.setOpenNeverLoads(line.stuckOpen);
}

// An unset delay stays unset, and so the fault it belongs to never falls due.
std::optional<Clock::time_point> after(std::optional<int> ms, Clock::time_point from) {
    return ms ? std::optional(from + std::chrono::milliseconds(*ms)) : std::nullopt;
}

// Waits for signals and runs the timed faults; returns on SIGINT or SIGTERM.
void serve(ResolumeSim& sim, const ambertide::SimCommandLine& line, const sigset_t& signals) {
    // Both delays count from this one moment, which comes after the server has started.
    auto start = Clock::now();
    auto restartAt = after(line.restartAfterMs, start);
    auto refuseAt = after(line.refuseAfterMs, start);
    std::optional<Clock::time_point> acceptAt;
    while (true) {
        auto now = Clock::now();
        if (restartAt && now >= *restartAt) {
            sim.restart(DEFAULT_COMPOSITION_AFTER_RESTART);
            // Resetting the time makes the fault fire once; otherwise it would fire again on every
            // pass.
            restartAt.reset();
        }
        if (refuseAt && now >= *refuseAt) {
            sim.refuseConnections();
            refuseAt.reset();
            // The refusal's length counts from when it began, not from the start: a refusal after
            // 1000 ms lasting 500 ms ends at about 1500 ms. With a length of 0 no end is set, and
            // connections stay refused until SIGUSR2 toggles them.
            acceptAt =
                after(line.refuseForMs > 0 ? std::optional(line.refuseForMs) : std::nullopt, now);
        }
        if (acceptAt && now >= *acceptAt) {
            sim.acceptConnections();
            acceptAt.reset();
        }
        // Waits at most 10 ms for a signal, which is also about how late a timed fault can be. On
        // a timeout sigtimedwait returns -1, which matches no signal below, and the loop goes
        // round again.
        timespec wait{0, 10'000'000};
        int signal = sigtimedwait(&signals, nullptr, &wait);
        if (signal == SIGINT || signal == SIGTERM) {
            return;
        }
        if (signal == SIGUSR1) {
            sim.restart(DEFAULT_COMPOSITION_AFTER_RESTART);
        } else if (signal == SIGUSR2) {
            // SIGUSR2 is a toggle: it refuses connections when they are accepted and accepts them
            // when they are refused.
            sim.accepting() ? sim.refuseConnections() : sim.acceptConnections();
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    ambertide::SimCommandLine line;
    try {
        line = ambertide::parseSimCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "ambertide-resolume-sim: " << error.what() << "\n\n" << ambertide::simUsage();
        return 2;
    }
    if (line.help) {
        std::cout << ambertide::simUsage();
        return 0;
    }
    if (line.version) {
        std::cout << "ambertide-resolume-sim " << AMBERTIDE_VERSION << "\n";
        return 0;
    }
    // Signals are taken by the main thread only; the server's threads inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
        sigaddset(&signals, s);
    }
    // Must come before the simulator is built and started. sigtimedwait needs these signals
    // blocked, since each of the four would end the process by default instead of waiting to be
    // taken.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        ResolumeSim sim(line.options);
        applyFaults(sim, line);
        sim.start();
        // std::endl flushes, so a program reading this through a pipe gets the address at once,
        // although the process keeps running.
        std::cout << "listening on " << sim.baseUrl() << std::endl;
        // A port of 0 means there is no OSC port to report, so the line is left out.
        if (sim.oscPort() != 0) {
            std::cout << "OSC input on udp port " << sim.oscPort() << std::endl;
        }
        serve(sim, line, signals);
    } catch (const std::exception& error) {
        std::cerr << "ambertide-resolume-sim: " << error.what() << "\n";
        // Failures while setting up or serving give 1, apart from the 2 for a bad command line.
        return 1;
    }
    return 0;
}
