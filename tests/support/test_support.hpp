#pragma once
// Helpers every test suite shares: a scratch directory removed with its contents, and waiting on
// a condition instead of sleeping on a guess.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <thread>

namespace ambertide::testing {

// Polls the condition until it holds or the generous limit passes; returns whether it held.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A fresh directory under the temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        auto pattern = (std::filesystem::temp_directory_path() / "ambertide-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        location = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(location, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return location; }
    // The path of a name below the directory; nothing is written.
    std::string file(const std::string& name) const { return (location / name).string(); }
    // Writes a file below the directory and returns its path.
    std::string write(const std::string& name, const std::string& content = "card") const {
        auto path = location / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

private:
    std::filesystem::path location;
};

} // namespace ambertide::testing
