#pragma once
// A delivered photo that waited for intake in a file of the data directory: mapped read-only for
// intake, which reads it in place, and removed when the object goes, whatever became of it.

#include <cstddef>
#include <string>
#include <string_view>

namespace ambertide {

class SpilledPhoto {
public:
    // Fails with std::system_error when the file cannot be opened or mapped (it is removed).
    explicit SpilledPhoto(std::string filePath);
    ~SpilledPhoto();
    SpilledPhoto(const SpilledPhoto&) = delete;
    SpilledPhoto& operator=(const SpilledPhoto&) = delete;

    std::string_view bytes() const { return {static_cast<const char*>(mapped), size}; }

private:
    std::string path;
    void* mapped = nullptr;
    std::size_t size = 0;
};

} // namespace ambertide
