// A request body written to a hidden file of the data directory while it arrives, so that an
// upload costs the process a small constant of memory whatever its size. The file goes with the
// last reference; `onGone` then runs on that thread (the server gives the room it held back).
// Appending belongs to the receive thread; reads are safe from any thread once it is complete.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ambertide {

class ReceivedBody {
public:
    // Names begin with this, so that a file a kill leaves behind is removed at the next start.
    static constexpr std::string_view NAME_PREFIX = ".incoming-";

    // Throws std::system_error when the file cannot be created (no path in its text).
    static std::unique_ptr<ReceivedBody> create(const std::string& folder,
                                                std::function<void()> onGone);

    ReceivedBody(const ReceivedBody&) = delete;
    ReceivedBody& operator=(const ReceivedBody&) = delete;
    ~ReceivedBody();

    // Throws std::system_error when the bytes cannot all be written (a full disk).
    void append(std::string_view bytes);
    std::uint64_t size() const { return written; }
    const std::string& path() const { return filePath; }
    // Up to `length` bytes from `offset`, fewer at the end; throws std::system_error.
    std::string read(std::uint64_t offset, std::size_t length) const;

private:
    ReceivedBody(int descriptor, std::string path, std::function<void()> gone);

    const int fd;
    const std::string filePath;
    const std::function<void()> onGone;
    std::uint64_t written = 0;
};

} // namespace ambertide
