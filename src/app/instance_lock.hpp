#pragma once
// One show per data directory: an advisory lock (flock) on a file in the storage root. The
// kernel drops it when the holding process ends in any way, crashes included, so a directory is
// never left locked. One owner: an InstanceLock is moved, never shared; acquire may be called
// from any thread. Two acquisitions in one process conflict as well, since each opens the file
// anew.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

namespace ambertide {

class InstanceLock {
public:
    // The directory is held by another show; its process id when the holder recorded one.
    struct Busy {
        std::optional<pid_t> holderPid;
    };

    inline static const char FILE_NAME[] = "ambertide.lock";

    // Takes the lock on `root` (which must exist) without waiting, and records this process id
    // in the lock file. Fails with std::system_error when the lock file cannot be opened.
    static std::variant<InstanceLock, Busy> acquire(const std::filesystem::path& root);

    // The one line a refused launch shows.
    static std::string busyMessage(const std::filesystem::path& root, const Busy& busy);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Releases the lock; the file stays.
    ~InstanceLock();

private:
    explicit InstanceLock(int openFile) : descriptor(openFile) {}

    int descriptor = -1;
};

} // namespace ambertide
