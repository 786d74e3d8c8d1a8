// Running a command to its end, and the prefix that runs one inside fresh network, mount and PID
// namespaces (only a loopback interface, nothing leaves the machine).
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace ambertide::testing {

struct CommandRun {
    int status = -1; // the exit status; -1 when it did not exit normally
    std::string output;
};

// Runs the shell command and collects its standard output and error.
inline CommandRun runCommand(const std::string& command) {
    CommandRun result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> chunk{};
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
        result.output.append(chunk.data(), n);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline const std::string UNSHARE =
    "unshare --net --mount --pid --fork --mount-proc --propagation private ";

inline bool namespacesAvailable() {
    return runCommand(UNSHARE + "true").status == 0;
}

} // namespace ambertide::testing
