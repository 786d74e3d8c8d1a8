#include "render/font_provider.hpp"

#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <vector>

namespace ambertide {

namespace {

constexpr const char* FONT_FILES[] = {"Anton_400Regular.ttf", "Anton-Regular.ttf"};

std::vector<std::filesystem::path> searchDirectories() {
    std::vector<std::filesystem::path> dirs;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        dirs.push_back(exe.parent_path());
        dirs.push_back(exe.parent_path() / "fonts");
        dirs.push_back(exe.parent_path() / "resources" / "fonts");
    }
    dirs.emplace_back(AMBERTIDE_BUILD_RESOURCES_DIR);
    dirs.emplace_back(AMBERTIDE_INSTALLED_FONTS_DIR);
    return dirs;
}

// Emoji come from the colour face first, so they never fall to a monochrome outline face.
QFont prepared(QFont font) {
    font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

FontProvider& FontProvider::shared() {
    static FontProvider provider;
    return provider;
}

QFont FontProvider::font() {
    const std::lock_guard guard(lock_);
    if (!cached_) {
        loadLocked();
    }
    return *cached_;
}

std::string FontProvider::source() {
    const std::lock_guard guard(lock_);
    if (!cached_) {
        loadLocked();
    }
    return source_;
}

void FontProvider::loadLocked() {
    for (const auto& dir : searchDirectories()) {
        for (const char* name : FONT_FILES) {
            const auto path = dir / name;
            std::error_code error;
            if (!std::filesystem::is_regular_file(path, error)) {
                continue;
            }
            const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (id >= 0 && !families.isEmpty()) {
                cached_ = prepared(QFont(families.first()));
                source_ = path.string();
                return;
            }
        }
    }
    const QString liberation = QStringLiteral("Liberation Sans");
    QFont fallback;
    if (QFontDatabase::families().contains(liberation)) {
        fallback = QFont(liberation);
        source_ = "Liberation Sans Bold";
    } else {
        fallback.setStyleHint(QFont::SansSerif);
        source_ = "bold sans-serif";
    }
    fallback.setWeight(QFont::Bold);
    cached_ = prepared(fallback);
}

} // namespace ambertide
