#pragma once
// Rendering needs no window or display: processes that render call these before creating their
// Qt application object, from the main thread.

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace ambertide {

// Selects Qt's offscreen platform unless one is already chosen.
inline void preferOffscreenPlatform() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// Without a session runtime directory (root shells, CI, services) Qt warns on standard error,
// which carries only the program's own lines: such a run gets a private one (mkdtemp makes it
// 0700), removed when the run ends.
class PrivateRuntimeDirectory {
public:
    PrivateRuntimeDirectory() {
        const char* current = std::getenv("XDG_RUNTIME_DIR");
        if (current != nullptr && *current != '\0') {
            return;
        }
        std::error_code error;
        const auto tmp = std::filesystem::temp_directory_path(error);
        std::string pattern =
            ((error ? std::filesystem::path("/tmp") : tmp) / "ambertide-runtime-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
            ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        }
    }
    ~PrivateRuntimeDirectory() {
        if (!path.empty()) {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    }
    PrivateRuntimeDirectory(const PrivateRuntimeDirectory&) = delete;
    PrivateRuntimeDirectory& operator=(const PrivateRuntimeDirectory&) = delete;

private:
    std::string path;
};

// Qt's application object for a program that renders without a window: the offscreen platform
// unless another is chosen, and a private runtime directory when the session has none.
class OffscreenApplication {
public:
    OffscreenApplication(int& argc, char** argv)
        : application((preferOffscreenPlatform(), argc), argv) {}

private:
    PrivateRuntimeDirectory runtime;
    QGuiApplication application;
};

} // namespace ambertide
