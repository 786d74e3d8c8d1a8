#include "render/atomic_write.hpp"

#include "core/errors.hpp"
#include "core/ids.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace ambertide {

namespace {

std::filesystem::path temporaryPathFor(const std::filesystem::path& target) {
    const auto bytes = randomBytes(4);
    std::uint32_t value = 0;
    for (const char c : bytes) {
        value = (value << 8) | static_cast<unsigned char>(c);
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%ld-%08x.tmp", static_cast<long>(::getpid()), value);
    return target.string() + suffix;
}

[[noreturn]] void failWrite(const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error("Could not write file", path,
                                            std::error_code(error, std::generic_category()));
}

void writeAll(const std::filesystem::path& path, std::string_view data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        failWrite(path, errno);
    }
    std::size_t written = 0;
    while (written < data.size()) {
        const auto n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            failWrite(path, error);
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename makes it the target: otherwise a power cut can
    // leave a target of the right name but no content, which the existence checks take as whole.
    if (::fdatasync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        failWrite(path, error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        failWrite(path, error);
    }
}

// Makes the rename itself durable. File systems that cannot sync a directory say so with EINVAL;
// their renames are as durable as they get.
void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failWrite(directory, errno);
    }
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0 && error != EINVAL && error != EROFS) {
        failWrite(directory, error);
    }
}

} // namespace

void writeAtomic(const std::filesystem::path& target, std::string_view data) {
    const auto temporary = temporaryPathFor(target);
    writeAll(temporary, data);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw ShowError::internalError("Atomic rename failed for " + target.string());
    }
    const auto directory = target.parent_path();
    syncDirectory(directory.empty() ? std::filesystem::path(".") : directory);
}

} // namespace ambertide
