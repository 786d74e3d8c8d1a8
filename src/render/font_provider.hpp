#pragma once
// The card face, loaded once per process. Thread-safe: any thread may ask at any time once a
// QGuiApplication exists; the first caller loads the face under the lock, later callers get
// the cached copy.

#include <QFont>
#include <mutex>
#include <optional>
#include <string>

namespace ambertide {

class FontProvider {
public:
    static FontProvider& shared();

    // Anton when found beside the executable, in the build tree's resources or in the
    // installed data directory; else Liberation Sans Bold; else the nearest bold sans-serif.
    QFont font();
    // Where the face came from: a file path, or the fallback family's name.
    std::string source();

private:
    FontProvider() = default;
    void loadLocked();

    std::mutex lock_;
    std::optional<QFont> cached_;
    std::string source_;
};

} // namespace ambertide
