// An open file whose bytes are an answer's body: the kernel sends them from the page cache
// (sendfile), so a card image never passes through this process. Immutable once opened; one
// instance may be shared by answers on several threads (reads never move a file position).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ambertide {

// `length` bytes of an open file from `offset`, read without moving its position. Throws
// std::system_error with `shortText` when the file ends first.
std::string readFileRange(int fd, std::uint64_t offset, std::size_t length, const char* shortText);

class BodyFile {
public:
    // Throws std::system_error naming the path when the file cannot be opened, is a symbolic
    // link or is no regular file.
    static std::shared_ptr<const BodyFile> open(const std::string& path);

    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;
    ~BodyFile();

    int descriptor() const { return fd; }
    // The length when opened; the answer's Content-Length.
    std::uint64_t size() const { return length; }
    // The whole content read into memory, where one text is needed. Throws std::system_error
    // when the file no longer holds `size` bytes.
    std::string read() const;

private:
    BodyFile(int descriptor, std::uint64_t size) : fd(descriptor), length(size) {}

    const int fd;
    const std::uint64_t length;
};

} // namespace ambertide
