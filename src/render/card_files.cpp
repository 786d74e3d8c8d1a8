/*
 * Names the files of a card set and decides whether a stored set may be reused. A version stamp
 * goes into the PNG bytes before they are written and is read back from the start of the file; a
 * set counts as present when all four files carry the current version. In the other direction, a
 * file name is checked in full before its key is cut out.
 */
#include "render/card_files.hpp"

#include "render/atomic_write.hpp"
#include "render/png_encode.hpp"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <vector>
#include <zlib.h>

namespace ambertide {

namespace {

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1A\n";
// The signature and the header chunk, which always comes first.
constexpr std::size_t HEADER_END = 8 + 25;
// Stamps are recognised by this text: after a change, files stamped before read as version 0 and
// get drawn again.
constexpr std::string_view FITTER_KEYWORD = "Ambertide fitter";
// Enough of a card file for the chunks before its picture data.
constexpr std::size_t HEAD_READ = 1024;

void putBig32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// The caller makes sure four bytes are there. The cast keeps a byte such as 0x89 from being
// sign-extended into the higher bits.
std::size_t getBig32(std::string_view bytes, std::size_t at) {
    std::size_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

} // namespace

CardFilesWithThumbs cardFiles(const std::filesystem::path& cardsDir, std::string_view key) {
    const auto path = [&](std::string_view suffix) {
        return (cardsDir / ("card-" + std::string(key) + std::string(suffix))).string();
    };
    CardFilesWithThumbs files;
    files.files[SurfaceId::Wall] = path("-wall.png");
    files.files[SurfaceId::Screen] = path("-screen.png");
    files.wallThumb = path("-wall-thumb.png");
    files.screenThumb = path("-screen-thumb.png");
    return files;
}

bool cardFilesExist(const CardFilesWithThumbs& files) {
    // The error_code overload turns a failed lookup into a missing file instead of an exception. A
    // version above the current one is refused like an older one.
    const auto current = [](const std::string& path) {
        std::error_code error;
        return !path.empty() && std::filesystem::is_regular_file(path, error) &&
               cardFitterVersion(path) == CARD_FITTER_VERSION;
    };
    const auto wall = files.files.find(SurfaceId::Wall);
    const auto screen = files.files.find(SurfaceId::Screen);
    return wall != files.files.end() && screen != files.files.end() && current(wall->second) &&
           current(screen->second) && current(files.wallThumb) && current(files.screenThumb);
}

std::string withFitterVersion(std::string png) {
    if (!png.starts_with(PNG_SIGNATURE) || png.size() < HEADER_END ||
        png.compare(PNG_SIGNATURE.size() + 4, 4, "IHDR") != 0) {
        return png;
    }
    // At version 2 the data is 16 + 1 + 1 = 18 bytes, so the chunk adds 30 bytes with its length,
    // type and checksum.
    const std::string data =
        std::string(FITTER_KEYWORD) + '\0' + std::to_string(CARD_FITTER_VERSION);
    std::string chunk;
    putBig32(chunk, static_cast<std::uint32_t>(data.size()));
    chunk += "tEXt" + data;
    // A PNG checksum covers the type and the data but not the length, hence the start at byte 4.
    putBig32(chunk, static_cast<std::uint32_t>(crc32(
                        0, reinterpret_cast<const Bytef*>(chunk.data() + 4), chunk.size() - 4)));
    png.insert(HEADER_END, chunk);
    return png;
}

int cardFitterVersion(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(HEAD_READ, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (!head.starts_with(PNG_SIGNATURE)) {
        return 0;
    }
    const std::string prefix = std::string(FITTER_KEYWORD) + '\0';
    // The chunks before the picture data: length, type, data, checksum.
    for (std::size_t at = PNG_SIGNATURE.size(); at + 8 <= head.size();) {
        const std::size_t length = getBig32(head, at);
        const std::string_view type = std::string_view(head).substr(at + 4, 4);
        // A chunk cut off by the end of the bytes read ends the search, so a stamp must lie wholly
        // within them.
        if (type == "IDAT" || at + 12 + length > head.size()) {
            break;
        }
        const std::string_view data = std::string_view(head).substr(at + 8, length);
        if (type == "tEXt" && data.starts_with(prefix)) {
            const auto digits = data.substr(prefix.size());
            int version = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), version);
            // The whole rest must be one number that fits an int: "2x" or an empty text counts as
            // 0.
            return error == std::errc() && end == digits.data() + digits.size() ? version : 0;
        }
        // From the header chunk at 8 with length 13 this leads to 33, where the stamp is inserted.
        at += 12 + length;
    }
    return 0;
}

// Cuts without checking, so the name must have passed isCardFileName; one shorter than five
// characters makes substr throw.
std::string cardKeyOf(std::string_view cardFileName) {
    return std::string(cardFileName.substr(5, 16));
}

bool isCardFileName(std::string_view name) {
    constexpr std::string_view PREFIX = "card-";
    constexpr std::size_t KEY_LENGTH = 16;
    if (!name.starts_with(PREFIX) || name.size() < PREFIX.size() + KEY_LENGTH + 1) {
        return false;
    }
    for (const char c : name.substr(PREFIX.size(), KEY_LENGTH)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    const auto rest = name.substr(PREFIX.size() + KEY_LENGTH);
    return rest == "-wall.png" || rest == "-screen.png" || rest == "-wall-thumb.png" ||
           rest == "-screen-thumb.png";
}

std::string ensureClearCard(const std::filesystem::path& cardsDir) {
    const auto path = cardsDir / CLEAR_CARD_NAME;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        return path.string();
    }
    // The directory has to exist first, as the temporary file is written beside the target.
    std::filesystem::create_directories(cardsDir);
    constexpr int SIZE = 64;
    const std::vector<std::uint8_t> transparent(SIZE * SIZE * 4, 0);
    writeAtomic(path, encodePng({transparent.data(), SIZE, SIZE, SIZE * 4, PixelOrder::RGBA}));
    return path.string();
}

} // namespace ambertide
