/*
 * Keeps a request body in a newly created file that lasts as long as its object. The file is
 * opened before the object exists, appends continue at the counted length, and reads are limited
 * to that count. Destruction removes the file before it reports back.
 */
#include "http/received_body.hpp"

#include "core/ids.hpp"
#include "http/body_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace ambertide {

// When this throws, no object was built, so `onGone` never runs and the caller still holds
// whatever it would have released.
std::unique_ptr<ReceivedBody> ReceivedBody::create(const std::string& folder,
                                                   std::function<void()> onGone) {
    std::string path = folder + "/" + std::string(NAME_PREFIX) + newUUID();
    const auto openNew = [&path] {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    };
    int fd = openNew();
    if (fd < 0 && errno == ENOENT) {
        // A folder removed while the show runs is made again, as intake would make it.
        std::error_code ignored;
        // The error can be ignored: if the folder is still missing, the second open fails and its
        // errno is reported.
        std::filesystem::create_directories(folder, ignored);
        fd = openNew();
    }
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "Couldn't store the upload");
    }
    return std::unique_ptr<ReceivedBody>(new ReceivedBody(fd, std::move(path), std::move(onGone)));
}

ReceivedBody::ReceivedBody(int descriptor, std::string path, std::function<void()> gone)
    : fd(descriptor), filePath(std::move(path)), onGone(std::move(gone)) {}

ReceivedBody::~ReceivedBody() {
    ::close(fd);
    ::unlink(filePath.c_str());
    if (onGone) {
        onGone();
    }
}

void ReceivedBody::append(std::string_view bytes) {
    // A write may take only some of the bytes; the count advances by what was taken, so the next
    // round continues there, and a later failure leaves it accurate.
    while (!bytes.empty()) {
        const ssize_t done = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(written));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            throw std::system_error(done < 0 ? errno : EIO, std::generic_category(),
                                    "Couldn't store the upload");
        }
        written += static_cast<std::uint64_t>(done);
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
}

std::string ReceivedBody::read(std::uint64_t offset, std::size_t length) const {
    // With 100 bytes written, 20 from offset 90 become 10. An offset past the end asks for 0, as
    // the subtraction would wrap around.
    return readFileRange(fd, offset,
                         offset >= written ? 0
                                           : static_cast<std::size_t>(
                                                 std::min<std::uint64_t>(length, written - offset)),
                         "Couldn't read the upload");
}

} // namespace ambertide
