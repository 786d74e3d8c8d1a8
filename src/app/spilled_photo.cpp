#include "app/spilled_photo.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ambertide {

SpilledPhoto::SpilledPhoto(std::string filePath) : path(std::move(filePath)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};
    int failure = 0;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        failure = errno;
    } else if (info.st_size > 0) {
        size = static_cast<std::size_t>(info.st_size);
        void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            failure = errno;
            size = 0;
        } else {
            mapped = view;
        }
    }
    if (fd >= 0) {
        // The mapping keeps the file's pages; the descriptor is not needed for it.
        ::close(fd);
    }
    if (failure != 0) {
        ::unlink(path.c_str());
        throw std::system_error(failure, std::generic_category(), "Couldn't read the photo");
    }
}

SpilledPhoto::~SpilledPhoto() {
    if (mapped != nullptr) {
        ::munmap(mapped, size);
    }
    ::unlink(path.c_str());
}

} // namespace ambertide
