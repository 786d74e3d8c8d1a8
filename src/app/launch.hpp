#pragma once
// Starting and ending the application from the command line. Runs on the main thread; SIGINT,
// SIGTERM and SIGHUP (a dropped terminal or ssh session) are taken synchronously by that thread,
// never by a handler.

#include "app/app_coordinator.hpp"
#include "app/command_line.hpp"
#include "app/control_socket.hpp"
#include "app/instance_lock.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ambertide {

class DemoResolume;

// Everything a running show holds, released in reverse order: the control socket first, the
// coordinator before the stand-in it talks to, the directory lock last.
struct RunningShow {
    std::optional<InstanceLock> lock;
    std::shared_ptr<DemoResolume> demo;
    std::shared_ptr<AppCoordinator> coordinator;
    std::unique_ptr<ControlSocket> control;
    // Set when a show without a window could not open its LAN port.
    std::shared_ptr<std::atomic<bool>> lanFailed;
};

// Builds the show of the command line on `root`; fails with the reason a launch reports.
RunningShow openShow(const CommandLine& line, const std::string& root);

// Stops the show's work; a message it leaves on the wall is named in the log.
void stopShow(AppCoordinator& coordinator);

// The window mode, given by a program that has a window; returns the process exit status.
using WindowMode = std::function<int(const CommandLine& line, int& argc, char** argv)>;

// True when the process is a test host: the launch then builds nothing.
bool isRunningTests();

// The whole program: returns the process exit status. `argc` and `argv` outlive the call, as Qt
// requires of its application object.
// Without a window mode, only --headless runs a show.
int runApplication(int& argc, char** argv, const WindowMode& windowMode = {});

} // namespace ambertide
