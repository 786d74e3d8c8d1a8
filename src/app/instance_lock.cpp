#include "app/instance_lock.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace ambertide {

namespace {

std::system_error systemError(const std::string& what) {
    return {errno, std::generic_category(), what};
}

std::optional<pid_t> readPid(int descriptor) {
    char buffer[32];
    ssize_t n = ::pread(descriptor, buffer, sizeof buffer, 0);
    if (n <= 0) {
        return std::nullopt;
    }
    std::string_view text(buffer, static_cast<std::size_t>(n));
    pid_t pid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

} // namespace

std::variant<InstanceLock, InstanceLock::Busy>
InstanceLock::acquire(const std::filesystem::path& root) {
    const std::string path = (root / FILE_NAME).string();
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        throw systemError("Could not open the lock file " + path);
    }
    InstanceLock lock(descriptor);
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return Busy{readPid(descriptor)};
        }
        if (errno != EINTR) {
            throw systemError("Could not lock " + path);
        }
    }
    // Only the holder writes, so a reader sees either nothing yet or the whole number.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(descriptor, 0) != 0 ||
        ::pwrite(descriptor, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        throw systemError("Could not write " + path);
    }
    return lock;
}

std::string InstanceLock::busyMessage(const std::filesystem::path& root, const Busy& busy) {
    std::string holder =
        busy.holderPid ? " (process " + std::to_string(*busy.holderPid) + ")" : std::string();
    return "Another Ambertide" + holder + " is already running the show in " + root.string() +
           ". Stop it first, or give this one its own --data-dir.";
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (descriptor >= 0) {
        // Closing the only descriptor of the open file releases the lock.
        ::close(descriptor);
    }
}

} // namespace ambertide
