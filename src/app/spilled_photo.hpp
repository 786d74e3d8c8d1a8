#pragma once
// A delivered photo that waited for intake in a file of the data directory, alone or as a part of
// the delivery's whole body: mapped read-only for intake, which reads it in place, and removed
// when the object goes, whatever became of it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ambertide {

class SpilledPhoto {
public:
    // The bytes from `offset`, `length` of them (to the end when none). Fails with
    // std::system_error when the file cannot be opened or mapped or is shorter (it is removed).
    explicit SpilledPhoto(std::string filePath, std::uint64_t offset = 0,
                          std::optional<std::uint64_t> length = std::nullopt);
    ~SpilledPhoto();
    SpilledPhoto(const SpilledPhoto&) = delete;
    SpilledPhoto& operator=(const SpilledPhoto&) = delete;

    std::string_view bytes() const { return {start, size}; }

private:
    std::string path;
    void* mapped = nullptr;
    std::size_t mappedSize = 0;
    const char* start = nullptr;
    std::size_t size = 0;
};

} // namespace ambertide
