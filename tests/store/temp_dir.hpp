/*
 * Ties a uniquely named scratch directory to the lifetime of one object, so tests don't share
 * files.
 */
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

namespace ambertide::testing {

// A fresh directory under the temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ambertide-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Only joins the path; nothing is created on disk.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace ambertide::testing
