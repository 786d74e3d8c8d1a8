#pragma once
// Draws a message's wall and screen cards and writes them with their thumbnails. `renderCards` may
// be called from any thread and draws on it, blocking the caller until the set exists; one
// renderer draws at most RENDERS_AT_ONCE sets at a time, and one set only once at a time. The
// static drawing functions keep no state and may run on any thread. A QGuiApplication must
// exist (for fonts).

#include "core/records.hpp"
#include "render/card_files.hpp"
#include "render/text_layout.hpp"

#include <QImage>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace ambertide {

// The exact text whose SHA-256 names a card set.
std::string cardKeyText(const CardRenderInput& input);
// 16 lower-case hexadecimal characters.
std::string cardKey(const CardRenderInput& input);

struct RenderedCards {
    std::string key;
    CardFilesWithThumbs files;
    // How tall the letters on the wall card stand, in pixels (see `wallLetterHeight`).
    int wallLetterHeight = 0;

    bool operator==(const RenderedCards&) const = default;
};

class CardRenderer {
public:
    // One set leaves most cores idle while its text is laid out and its files are written; a
    // second one fills them. More would only add to the memory a long queue holds.
    static constexpr int RENDERS_AT_ONCE = 2;

    CardRenderer();

    // Renders and writes the set unless all four files already exist, drawn by this fitter (a
    // set from an older one is drawn again under the same names). Fails with
    // UnsupportedImageError (unreadable photo), ShowError internalError or a file-system error.
    RenderedCards renderCards(const std::filesystem::path& cardsDir, const CardRenderInput& input);

    // How tall the letters on the input's wall card stand, in whole pixels: the card face's cap
    // height at the size the fitter chooses for the wall's text box (`letterHeight`), so "letters
    // on the wall are 58 px tall" is what a ruler held to a capital on the wall reads. 0 when the
    // message has no visible text. Runs the fit on the caller's thread, without drawing.
    static int wallLetterHeight(const CardRenderInput& input);

    static QImage renderWallCard(const CardRenderInput& input);
    static QImage renderScreenCard(const CardRenderInput& input);
    // The part of the layer inside the canvas, or nothing when none of it is.
    static std::optional<TextLayer> clipToCanvas(const TextLayer& layer, int canvasWidth,
                                                 int canvasHeight);
    // Fails with UnsupportedImageError unreadable.
    static QImage loadUprightPhoto(const std::string& path);
    // PNG bytes of the card file scaled to `width`.
    static std::string thumbnailData(const std::string& fromFile, int width);

private:
    RenderedCards drawSet(const std::filesystem::path& cardsDir, const CardRenderInput& input,
                          RenderedCards result);

    std::mutex lock;
    std::condition_variable changed;
    int drawing = 0;
    std::set<std::string> keysDrawing;
};

} // namespace ambertide
