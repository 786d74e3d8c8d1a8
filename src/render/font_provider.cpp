#include "render/font_provider.hpp"

#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace ambertide {

namespace {

constexpr const char* FONT_FILES[] = {"Anton_400Regular.ttf", "Anton-Regular.ttf"};
const QString EMOJI_FAMILY = QStringLiteral("Noto Color Emoji");
// Coverage queries ask for a character map only; the size does not matter.
constexpr double COVERAGE_PX = 16;

// The XDG data directories, then the install prefix: the configured one and the same layout
// beside a relocated copy. No build path, so that two builds of one source are the same.
std::vector<std::filesystem::path> searchDirectories() {
    namespace fs = std::filesystem;
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    std::vector<fs::path> bases;
    if (std::string home = variable("XDG_DATA_HOME"); !home.empty()) {
        bases.emplace_back(home);
    } else if (std::string user = variable("HOME"); !user.empty()) {
        bases.push_back(fs::path(user) / ".local" / "share");
    }
    std::string shared = variable("XDG_DATA_DIRS");
    if (shared.empty()) {
        shared = "/usr/local/share:/usr/share";
    }
    for (std::size_t start = 0; start <= shared.size();) {
        const std::size_t end = std::min(shared.find(':', start), shared.size());
        if (end > start) {
            bases.emplace_back(shared.substr(start, end - start));
        }
        start = end + 1;
    }
    std::vector<fs::path> dirs;
    for (const auto& base : bases) {
        dirs.push_back(base / "ambertide" / "fonts");
    }
    dirs.emplace_back(AMBERTIDE_PREFIX_FONTS_DIR);
    std::error_code error;
    const auto exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        dirs.push_back(exe.parent_path().parent_path() / "share" / "ambertide" / "fonts");
    }
    return dirs;
}

// Emoji come from the colour face first, so they never fall to a monochrome outline face.
QFont prepared(QFont font) {
    font.setFamilies({font.family(), EMOJI_FAMILY});
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// A face as fontconfig resolves it, or nothing when the family is not installed.
QRawFont installedFace(const QString& family) {
    QFont font(family);
    font.setPixelSize(static_cast<int>(COVERAGE_PX));
    QRawFont raw = QRawFont::fromFont(font);
    return raw.isValid() && raw.familyName() == family ? raw : QRawFont();
}

// Every character of the basic and supplementary multilingual planes (all the card face and
// the emoji face can hold) that `face` has a glyph for; empty for a face that did not load.
std::vector<bool> coverageOf(const QRawFont& face) {
    constexpr char32_t LAST = 0x1FFFF;
    std::vector<bool> covered;
    if (!face.isValid()) {
        return covered;
    }
    covered.resize(LAST + 1);
    for (char32_t c = 0; c <= LAST; ++c) {
        covered[c] = face.supportsCharacter(c);
    }
    return covered;
}

bool covers(const std::vector<bool>& coverage, char32_t c) {
    return c < coverage.size() && coverage[c];
}

bool isSpacing(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

} // namespace

FontProvider& FontProvider::shared() {
    static FontProvider provider;
    return provider;
}

QFont FontProvider::font() {
    const std::lock_guard guard(lock);
    if (!_cached) {
        loadLocked();
    }
    return *_cached;
}

std::string FontProvider::source() {
    const std::lock_guard guard(lock);
    if (!_cached) {
        loadLocked();
    }
    return _source;
}

QFont FontProvider::fallbackFont() {
    const std::lock_guard guard(lock);
    if (!_cached) {
        loadLocked();
    }
    return _fallback;
}

std::vector<TextSpan> graphemeClusters(const QString& text) {
    std::vector<TextSpan> clusters;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    for (int start = 0, end = 0; start < text.size(); start = end) {
        end = static_cast<int>(boundaries.toNextBoundary());
        if (end <= start) {
            end = static_cast<int>(text.size());
        }
        clusters.push_back({start, end - start});
    }
    return clusters;
}

std::vector<TextSpan> FontProvider::spansNeedingFallback(const QString& text) {
    const std::lock_guard guard(lock);
    if (!_cached) {
        loadLocked();
    }
    struct Cluster {
        int start;
        int end;
        QChar::Script script;
        bool lacking;
    };
    std::vector<Cluster> clusters;
    // A script the card face lacks letters of is set wholly in the fallback face, so a word
    // never mixes the two designs (Anton has a Greek delta but no lambda).
    std::vector<QChar::Script> lackingScripts;
    for (const auto& [start, length] : graphemeClusters(text)) {
        const int end = start + length;
        const QString cluster = text.mid(start, length);
        const auto script = QChar::script(cluster.toUcs4().value(0));
        const bool lacking = !drawnWithoutFallbackLocked(cluster);
        clusters.push_back({start, end, script, lacking});
        if (lacking && script > QChar::Script_Latin) {
            lackingScripts.push_back(script);
        }
    }
    std::vector<TextSpan> spans;
    for (const auto& c : clusters) {
        if (!c.lacking && std::find(lackingScripts.begin(), lackingScripts.end(), c.script) ==
                              lackingScripts.end()) {
            continue;
        }
        if (!spans.empty() && spans.back().start + spans.back().length == c.start) {
            spans.back().length = c.end - spans.back().start;
        } else {
            spans.push_back({c.start, c.end - c.start});
        }
    }
    return spans;
}

bool FontProvider::drawnWithoutFallbackLocked(const QString& cluster) const {
    const auto points = cluster.toUcs4();
    if (points.isEmpty()) {
        return true;
    }
    // Emoji sequences (modifiers, joiners, keycaps) go to the colour face whole, as does
    // anything asking for emoji presentation.
    constexpr char32_t EMOJI_PRESENTATION = 0xFE0F;
    if (points.contains(EMOJI_PRESENTATION) ||
        (!covers(_cardCoverage, points.front()) && covers(_emojiCoverage, points.front()))) {
        return true;
    }
    return std::all_of(points.begin(), points.end(),
                       [this](char32_t c) { return isSpacing(c) || covers(_cardCoverage, c); });
}

void FontProvider::loadLocked() {
    _emojiCoverage = coverageOf(installedFace(EMOJI_FAMILY));
    _fallback.setFamilies(
        {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), EMOJI_FAMILY});
    _fallback.setStyleHint(QFont::SansSerif);
    _fallback.setWeight(QFont::Bold);
    _fallback.setHintingPreference(QFont::PreferNoHinting);
    _fallback.setStyleStrategy(QFont::PreferAntialias);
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
                _cached = prepared(QFont(families.first()));
                _cardCoverage = coverageOf(QRawFont(QString::fromStdString(path.string()),
                                                    COVERAGE_PX, QFont::PreferNoHinting));
                _source = path.string();
                return;
            }
        }
    }
    const QString liberation = QStringLiteral("Liberation Sans");
    QFont fallback;
    if (QFontDatabase::families().contains(liberation)) {
        fallback = QFont(liberation);
        _source = "Liberation Sans Bold";
    } else {
        fallback.setStyleHint(QFont::SansSerif);
        _source = "bold sans-serif";
    }
    fallback.setWeight(QFont::Bold);
    fallback.setPixelSize(static_cast<int>(COVERAGE_PX));
    _cardCoverage = coverageOf(QRawFont::fromFont(fallback));
    _cached = prepared(fallback);
}

} // namespace ambertide
