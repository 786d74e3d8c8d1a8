#pragma once
// A process out of file handles, for as long as the object lives: the soft descriptor limit is
// lowered just above the descriptors open now and the rest are taken, so the next open, socket
// or pipe fails with EMFILE. Everything is given back at the end.

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace ambertide::testing {

// The sanitizers' runtime opens the program's own files the first time it checks a type, so in a
// process out of descriptors it reports faults that are not there: the shortage is tested in the
// builds without them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SHORTAGE_TESTABLE = false;
#else
inline constexpr bool SHORTAGE_TESTABLE = true;
#endif

class DescriptorShortage {
public:
    DescriptorShortage() {
        getrlimit(RLIMIT_NOFILE, &before);
        int highest = 2;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        }
        rlimit lowered = before;
        lowered.rlim_cur = static_cast<rlim_t>(highest) + 16;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                exhausted = errno == EMFILE;
                break;
            }
            taken.push_back(fd);
        }
    }
    ~DescriptorShortage() {
        for (const int fd : taken) {
            ::close(fd);
        }
        setrlimit(RLIMIT_NOFILE, &before);
    }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    // The shortage is in place.
    bool holds() const { return exhausted; }

private:
    rlimit before{};
    std::vector<int> taken;
    bool exhausted = false;
};

} // namespace ambertide::testing
