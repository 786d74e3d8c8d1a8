#include "render/offscreen.hpp"
#include "render_cli.hpp"

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Without a session runtime directory (root shells, CI) Qt warns on standard error, which
// carries only the tool's own messages: such a run gets a private one (mkdtemp makes it 0700),
// removed when the run ends.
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
            ((error ? std::filesystem::path("/tmp") : tmp) / "ambertide-render-runtime-XXXXXX")
                .string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
        }
    }
    ~PrivateRuntimeDirectory() {
        if (!path_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(path_, error);
        }
    }
    PrivateRuntimeDirectory(const PrivateRuntimeDirectory&) = delete;
    PrivateRuntimeDirectory& operator=(const PrivateRuntimeDirectory&) = delete;

private:
    std::string path_;
};

} // namespace

int main(int argc, char** argv) {
    const PrivateRuntimeDirectory runtime;
    ambertide::preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    return ambertide::runRenderCli(QGuiApplication::arguments());
}
