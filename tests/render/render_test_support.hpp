/*
 * Each test gets its own directory, made before its body runs and removed after it, and the free
 * functions read, write and list files as raw bytes so that output can be compared exactly. A
 * fixture derived from TempDirTest that overrides SetUp or TearDown must call the base version, or
 * workDir stays empty or the directory is left behind.
 */
#pragma once
// Helpers shared by the render tests: a temporary directory, its files and colour comparison.

#include <QColor>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ambertide::testing {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterised tests have slashes in their names, which would nest directories:
        // "Sizes/Card-Draws/0" becomes "Sizes_Card-Draws_0".
        for (auto& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        workDir = std::filesystem::temp_directory_path() /
                  ("ambertide-render-" + std::to_string(::getpid()) + "-" + name);
        // A killed run with the same process id may have left files here; removing a missing
        // directory is no error.
        std::filesystem::remove_all(workDir);
        std::filesystem::create_directories(workDir);
    }
    void TearDown() override { std::filesystem::remove_all(workDir); }

    std::filesystem::path workDir;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every file in the directory and below it; none when it does not exist.
inline std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& dir) {
    // The iteration order is unspecified, so sort before comparing with a fixed list.
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(dir)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Colours equal within `tolerance` per channel (JPEG is lossy).
inline ::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance = 12) {
    // The worst channel decides, alpha included: at tolerance 12, red 200 against 212 passes and
    // 213 fails.
    const int d = std::max(
        {std::abs(qRed(actual) - qRed(expected)), std::abs(qGreen(actual) - qGreen(expected)),
         std::abs(qBlue(actual) - qBlue(expected)), std::abs(qAlpha(actual) - qAlpha(expected))});
    if (d <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << QColor::fromRgba(actual).name(QColor::HexArgb).toStdString() << " is not near "
           << QColor::fromRgba(expected).name(QColor::HexArgb).toStdString();
}

} // namespace ambertide::testing
