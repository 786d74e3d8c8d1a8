#pragma once
// Starts a program with its standard output and error sent to /dev/null, for a caller that only
// waits for it, signals it or measures it.

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ambertide::testing {

// The texts as the null-terminated array of pointers `posix_spawn` takes for arguments and
// environment; valid while the texts are.
inline std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// `arguments` starts with the program's path. The child's pid, or -1 when it could not start.
inline pid_t spawnSilenced(std::vector<std::string> arguments) {
    std::vector<char*> argv = nullTerminated(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

} // namespace ambertide::testing
