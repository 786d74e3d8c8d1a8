#pragma once
// The card face, loaded once per process. Thread-safe: any thread may ask at any time once a
// QGuiApplication exists; the first caller loads the face under the lock, later callers get
// the cached copy.

#include <QFont>
#include <QString>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ambertide {

// A run of text in UTF-16 code units.
struct TextSpan {
    int start = 0;
    int length = 0;

    bool operator==(const TextSpan&) const = default;
};

// The grapheme clusters of `text`, in order.
std::vector<TextSpan> graphemeClusters(const QString& text);

class FontProvider {
public:
    static FontProvider& shared();

    // Anton when found beside the executable, in the build tree's resources or where it was
    // installed (by the bootstrap, the install prefix or the package); else Liberation Sans
    // Bold; else the nearest bold sans-serif.
    QFont font();
    // Where the face came from: a file path, or the fallback family's name.
    std::string source();
    // A heavy sans for the letters the card face lacks (Cyrillic, Greek, Arabic, Hebrew, ...),
    // so they stand as bold as the card face beside it instead of at a system face's regular
    // weight. Real bold faces: Liberation Sans Bold, then DejaVu Sans Bold.
    QFont fallbackFont();
    // Whole grapheme clusters of `text` that neither the card face nor the colour emoji face
    // draws; white space and format characters stay with the card face.
    std::vector<TextSpan> spansNeedingFallback(const QString& text);

private:
    FontProvider() = default;
    void loadLocked();
    bool drawnWithoutFallbackLocked(const QString& cluster) const;

    std::mutex lock;
    std::optional<QFont> _cached;
    std::string _source;
    QFont _fallback;
    // Characters the card face and the emoji face draw, copied out of the faces while they are
    // loaded: a raw font belongs to the thread that made it, and the first caller may be a
    // short-lived worker whose font engines go with it. Used only under the lock.
    std::vector<bool> _cardCoverage;
    std::vector<bool> _emojiCoverage;
};

} // namespace ambertide
