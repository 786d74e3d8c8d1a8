#include "app/spilled_photo.hpp"

#include <cerrno>
#include <fcntl.h>
#include <semaphore>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ambertide {

namespace {

// Photos read at once. Intake touches every page of its photo while decoding it and again when
// it keeps the original, and each touched page counts as the process's memory until the photo
// goes: a crowd's photos wait unread on disk instead, a few more than intake decodes at once, so
// that one photo is written while the next ones decode.
constexpr std::ptrdiff_t READ_AT_ONCE = 6;

std::counting_semaphore<READ_AT_ONCE>& readers() {
    static std::counting_semaphore<READ_AT_ONCE> slots(READ_AT_ONCE);
    return slots;
}

} // namespace

SpilledPhoto::SpilledPhoto(std::string filePath, std::uint64_t offset,
                           std::optional<std::uint64_t> length)
    : path(std::move(filePath)) {
    readers().acquire();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};
    int failure = 0;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        failure = errno;
    } else {
        const auto fileSize = static_cast<std::uint64_t>(info.st_size);
        const std::uint64_t wanted = length.value_or(fileSize > offset ? fileSize - offset : 0);
        if (offset > fileSize || wanted > fileSize - offset) {
            failure = EIO; // shorter than the body it was written from
        } else if (wanted > 0) {
            // A mapping starts on a page; the photo may start anywhere in it.
            const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
            const std::uint64_t mappedFrom = offset - offset % page;
            mappedSize = static_cast<std::size_t>(wanted + (offset - mappedFrom));
            void* view = ::mmap(nullptr, mappedSize, PROT_READ, MAP_PRIVATE, fd,
                                static_cast<off_t>(mappedFrom));
            if (view == MAP_FAILED) {
                failure = errno;
                mappedSize = 0;
            } else {
                mapped = view;
                start = static_cast<const char*>(view) + (offset - mappedFrom);
                size = static_cast<std::size_t>(wanted);
            }
        }
    }
    if (fd >= 0) {
        // The mapping keeps the file's pages; the descriptor is not needed for it.
        ::close(fd);
    }
    if (failure != 0) {
        readers().release();
        ::unlink(path.c_str());
        throw std::system_error(failure, std::generic_category(), "Couldn't read the photo");
    }
}

SpilledPhoto::~SpilledPhoto() {
    if (mapped != nullptr) {
        ::munmap(mapped, mappedSize);
    }
    readers().release();
    ::unlink(path.c_str());
}

} // namespace ambertide
