/*
 * Turns a render input into four PNG files named by a hash of that input. A set already on disk is
 * reused and just its letter height is computed again; otherwise the caller waits for a free slot,
 * draws the two cards in parallel and writes the files once both are encoded. The slot count and
 * the keys being drawn are shared between callers under one mutex, and a finished or failed
 * drawing wakes the waiters.
 */
#include "render/card_renderer.hpp"

#include "core/errors.hpp"
#include "core/json_text.hpp"
#include "core/paths.hpp"
#include "render/atomic_write.hpp"
#include "render/card_drawing.hpp"
#include "render/card_geometry.hpp"
#include "render/image_io_utils.hpp"
#include "render/line_candidates.hpp"
#include "render/memory_policy.hpp"

#include <QCryptographicHash>
#include <QImageReader>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

namespace ambertide {

namespace {

// Part of the hashed text, so raising it gives all sets new names, while raising
// CARD_FITTER_VERSION redraws them under the old ones.
constexpr int KEY_VERSION = 3;
constexpr std::size_t KEY_LENGTH = 16;

// Read in one piece at its size: a stream buffer would copy a photo of megabytes as it grows.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Empty means that the input names no photo; one that cannot be read throws instead.
std::optional<QImage> loadPhotoOf(const CardRenderInput& input) {
    if (!input.photo) {
        return std::nullopt;
    }
    return CardRenderer::loadUprightPhoto(input.photo->path);
}

struct EncodedCard {
    std::string png;
    std::string thumbnail;
    int letterHeight = 0;
};

// The thumbnail is scaled and encoded beside the card's own encoding. Both record the fitter
// they were drawn by.
EncodedCard encodedCard(const detail::DrawnCard& card) {
    // The reference to the card stays valid even if the encoding below throws, because the
    // future's destructor waits for the task.
    auto thumbnail = std::async(std::launch::async, [&card] {
        return withFitterVersion(pngData(detail::thumbnailOf(card.image, CARD_THUMB_WIDTH)));
    });
    std::string png = withFitterVersion(pngData(card.image));
    return {std::move(png), thumbnail.get(), card.letterHeight};
}

} // namespace

// The text is hashed byte for byte, so a change in field order or spacing renames all sets. The
// photo counts by path and size, not by its pixels.
std::string cardKeyText(const CardRenderInput& input) {
    std::ostringstream text;
    text << "{\"v\":" << KEY_VERSION << ",\"message\":" << jsonEscape(cardText(input.message))
         << ",\"photo\":";
    if (input.photo) {
        text << '[' << jsonEscape(standardizedPath(input.photo->path)) << ',' << input.photo->width
             << ',' << input.photo->height << ']';
    } else {
        text << "null";
    }
    // Layout has no effect without a photo, so inputs that differ just in it share one key.
    const auto layout = input.photo ? input.layout : CardLayout::Auto;
    text << ",\"layout\":" << jsonEscape(toText(layout)) << ",\"wall\":[" << input.wallWidth << ','
         << input.wallHeight << "],\"screen\":[" << SCREEN_CARD_WIDTH << ',' << SCREEN_CARD_HEIGHT
         << "],\"style\":[" << jsonEscape(cardText(input.style.textColor)) << ','
         << jsonEscape(toText(input.style.textOutline)) << "]}";
    return text.str();
}

std::string cardKey(const CardRenderInput& input) {
    const auto text = cardKeyText(input);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())),
        QCryptographicHash::Sha256);
    return digest.toHex().left(KEY_LENGTH).toStdString();
}

CardRenderer::CardRenderer() {
    releaseLargeBuffersPromptly();
}

RenderedCards CardRenderer::renderCards(const std::filesystem::path& cardsDir,
                                        const CardRenderInput& input) {
    RenderedCards result{cardKey(input), {}};
    result.files = cardFiles(cardsDir, result.key);
    // Checked before taking a slot, so a finished set does not wait for other drawings.
    if (cardFilesExist(result.files)) {
        result.wallLetterHeight = wallLetterHeight(input);
        return result;
    }
    {
        std::unique_lock hold(lock);
        changed.wait(
            hold, [&] { return drawing < RENDERS_AT_ONCE && !keysDrawing.contains(result.key); });
        ++drawing;
        keysDrawing.insert(result.key);
    }
    // Keeps its own copy of the key, because result is moved from before this runs.
    const auto release = [this, key = result.key] {
        {
            const std::lock_guard hold(lock);
            --drawing;
            keysDrawing.erase(key);
        }
        // Waiters wait for different keys, so waking a single one could pick one that still cannot
        // go on.
        changed.notify_all();
    };
    try {
        result = drawSet(cardsDir, input, std::move(result));
    } catch (...) {
        // Without this a failed set would keep its slot and key, and later callers for it would
        // wait forever.
        release();
        throw;
    }
    release();
    return result;
}

RenderedCards CardRenderer::drawSet(const std::filesystem::path& cardsDir,
                                    const CardRenderInput& input, RenderedCards result) {
    // The same set may have been finished by a caller this one waited for.
    if (cardFilesExist(result.files)) {
        result.wallLetterHeight = wallLetterHeight(input);
        return result;
    }
    std::filesystem::create_directories(cardsDir);
    // The photo is decoded beside the laying out of both cards' text, which does not need it.
    std::shared_future<std::optional<QImage>> decoded =
        std::async(std::launch::async, [&input] { return loadPhotoOf(input); }).share();
    // Blocks until the decode ends and rethrows its exception in the card that asks. The pointer
    // leads into the future's shared state, so decoded has to outlive both drawings.
    const detail::PhotoSource photo = [&decoded]() -> const QImage* {
        const auto& image = decoded.get();
        return image ? &*image : nullptr;
    };
    // The two cards are independent: the wall is drawn and encoded beside the screen.
    // Thumbnails are scaled from the drawn cards, which hold what the files hold.
    auto wall = std::async(std::launch::async,
                           [&] { return encodedCard(detail::drawWallCard(input, photo)); });
    // If this throws, the destructor of wall still waits for its task, which uses locals declared
    // before it.
    const EncodedCard screen = encodedCard(detail::drawScreenCard(input, photo));
    const EncodedCard wallCard = wall.get();
    // Writing starts after both cards are encoded, so a failed drawing leaves existing files
    // alone. The four writes are not one step: a set still lacking a current file after an
    // interruption fails cardFilesExist and is drawn again.
    writeAtomic(result.files.files.at(SurfaceId::Wall), wallCard.png);
    writeAtomic(result.files.files.at(SurfaceId::Screen), screen.png);
    writeAtomic(result.files.wallThumb, wallCard.thumbnail);
    writeAtomic(result.files.screenThumb, screen.thumbnail);
    result.wallLetterHeight = wallCard.letterHeight;
    return result;
}

// Uses the same box as drawWallCard, so a reused set reports the height a drawn one does.
int CardRenderer::wallLetterHeight(const CardRenderInput& input) {
    return letterHeight(input.message,
                        wallTextBox(static_cast<int>(input.wallWidth),
                                    static_cast<int>(input.wallHeight), input.photo.has_value()));
}

QImage CardRenderer::renderWallCard(const CardRenderInput& input) {
    const auto photo = loadPhotoOf(input);
    return detail::drawWallCard(input, [&photo] { return photo ? &*photo : nullptr; }).image;
}

QImage CardRenderer::renderScreenCard(const CardRenderInput& input) {
    const auto photo = loadPhotoOf(input);
    return detail::drawScreenCard(input, [&photo] { return photo ? &*photo : nullptr; }).image;
}

std::optional<TextLayer> CardRenderer::clipToCanvas(const TextLayer& layer, int canvasWidth,
                                                    int canvasHeight) {
    const int w = layer.image.width();
    const int h = layer.image.height();
    const int x0 = std::max(layer.left, 0);
    const int x1 = std::min(layer.left + w, canvasWidth);
    const int y0 = std::max(layer.top, 0);
    const int y1 = std::min(layer.top + h, canvasHeight);
    if (x0 >= x1 || y0 >= y1) {
        return std::nullopt;
    }
    if (x0 == layer.left && y0 == layer.top && x1 == layer.left + w && y1 == layer.top + h) {
        return layer;
    }
    // A 100 x 50 layer at -30, 10 on a larger canvas keeps its columns 30 to 99 and moves to 0,
    // 10.
    return TextLayer{layer.image.copy(x0 - layer.left, y0 - layer.top, x1 - x0, y1 - y0), x0, y0};
}

QImage CardRenderer::loadUprightPhoto(const std::string& path) {
    const std::string data = readFile(path);
    // Covers a missing file and an empty one alike.
    if (data.empty()) {
        throw UnsupportedImageError::unreadable();
    }
    return decodeUpright(data, 0);
}

std::string CardRenderer::thumbnailData(const std::string& fromFile, int width) {
    QImageReader reader(QString::fromStdString(fromFile));
    QImage card;
    if (!reader.read(&card) || card.isNull() || width < 1) {
        throw ShowError::internalError("Could not read card PNG for thumbnail: " + fromFile);
    }
    // Scaling premultiplied pixels keeps the hidden colour of transparent ones from bleeding into
    // the edges.
    card.convertTo(QImage::Format_ARGB32_Premultiplied);
    return pngData(detail::thumbnailOf(card, width));
}

} // namespace ambertide
