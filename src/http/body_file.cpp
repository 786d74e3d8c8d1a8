/*
 * Opens a regular file once and reads it through its descriptor. BodyFile::open checks the
 * descriptor it has just opened, not the path, so the file that was checked is the one that gets
 * read. The BodyFile owns the descriptor and closes it when the last shared pointer goes. read
 * takes the whole length noted at opening through readFileRange.
 */
#include "http/body_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ambertide {

std::shared_ptr<const BodyFile> BodyFile::open(const std::string& path) {
    // A link in a served folder could point anywhere: never followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    struct stat info {};
    const bool described = ::fstat(fd, &info) == 0;
    if (!described || !S_ISREG(info.st_mode)) {
        // errno is saved before close, which may overwrite it. A folder or device has no errno of
        // its own here, so it reports EINVAL.
        const int error = described ? EINVAL : errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), path);
    }
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<const BodyFile>(
        new BodyFile(fd, static_cast<std::uint64_t>(info.st_size)));
}

BodyFile::~BodyFile() {
    ::close(fd);
}

std::string readFileRange(int fd, std::uint64_t offset, std::size_t length, const char* shortText) {
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pread may return less than asked. If 6 of 10 bytes come, the next turn asks for 4 at
        // offset + 6.
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Zero means the file ended early and sets no errno, so EIO stands in for it.
            throw std::system_error(got < 0 ? errno : EIO, std::generic_category(), shortText);
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string BodyFile::read() const {
    return readFileRange(fd, 0, static_cast<std::size_t>(length),
                         "The answer's file became shorter");
}

} // namespace ambertide
