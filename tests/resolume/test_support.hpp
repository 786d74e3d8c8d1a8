#pragma once
// Helpers shared by the Resolume tests: waiting on a condition, a small stand-in composition
// and a scratch directory.

#include "resolume-sim/resolume_sim.hpp"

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
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A small composition (four layers of three slots) with short load and connect delays.
inline ResolumeSimOptions smallComposition(int loadDelayMs, int connectDelayMs) {
    ResolumeSimOptions options;
    options.layers = 4;
    options.clips = 3;
    options.loadDelayMs = loadDelayMs;
    options.connectDelayMs = connectDelayMs;
    return options;
}

class TempDir {
public:
    TempDir() {
        auto pattern =
            (std::filesystem::temp_directory_path() / "ambertide-resolume-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        _path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes a file below the directory and returns its path.
    std::string file(const std::string& name, const std::string& content = "card") const {
        auto path = _path / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

} // namespace ambertide::testing
