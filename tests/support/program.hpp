#pragma once
// Runs a built program as a user would: its own environment without the data-directory and
// test-host variables, standard output and error read together, signals sent and the exit
// status read back. Define AMBERTIDE_BINARY as the program's path before including it.

#include "silent_spawn.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ambertide::testing {

using namespace std::chrono_literals;

// Generous: the sanitizer builds start slowly on a busy machine.
constexpr auto STARTUP = 60s;

class Program {
public:
    explicit Program(std::vector<std::string> arguments, std::vector<std::string> extraEnv = {},
                     const std::string& binary = AMBERTIDE_BINARY) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);

        arguments.insert(arguments.begin(), binary);
        std::vector<char*> argv = nullTerminated(arguments);
        // Variables named in `extraEnv` replace the inherited ones.
        std::vector<std::string> dropped{
            "AMBERTIDE_DATA_DIR=", "AMBERTIDE_LAN_PORT=", "XCTestConfigurationFilePath="};
        for (const auto& extra : extraEnv) {
            dropped.push_back(extra.substr(0, extra.find('=') + 1));
        }
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            std::string text = *entry;
            if (std::none_of(dropped.begin(), dropped.end(),
                             [&](const std::string& name) { return text.starts_with(name); })) {
                env.push_back(text);
            }
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        // A free LAN port unless the test names one: shows of parallel tests never collide.
        if (std::none_of(extraEnv.begin(), extraEnv.end(), [](const std::string& extra) {
                return extra.starts_with("AMBERTIDE_LAN_PORT=");
            })) {
            env.emplace_back("AMBERTIDE_LAN_PORT=0");
        }
        std::vector<char*> envp = nullTerminated(env);

        // The stop signals arrive even when whoever runs the tests ignores them.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGHUP);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        EXPECT_EQ(
            posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv.data(), envp.data()), 0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output = out[0];
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(output);
    }

    // Reads output until it contains `text` or the program closes its output.
    bool waitForOutput(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + STARTUP;
        while (captured.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{output, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[4096];
            ssize_t n = read(output, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            captured.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // The exit status once the program has ended, with all its output read. A program that has
    // not ended within the generous limit fails the test with what it wrote, and is killed.
    int exitStatus() {
        waitForOutput(std::string(1, '\0'));
        int status = 0;
        if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, STARTUP)) {
            ADD_FAILURE() << "the program has not ended; it wrote:\n" << captured;
            kill(pid, SIGKILL);
            EXPECT_EQ(waitpid(pid, &status, 0), pid);
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int number) { kill(pid, number); }
    pid_t id() const { return pid; }
    const std::string& text() const { return captured; }

private:
    pid_t pid = -1;
    int output = -1;
    std::string captured;
};

} // namespace ambertide::testing
