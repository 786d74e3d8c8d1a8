#include "render/card_files.hpp"

#include "render/atomic_write.hpp"
#include "render/png_encode.hpp"

#include <cstdint>
#include <vector>

namespace ambertide {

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
    const auto isFile = [](const std::string& path) {
        std::error_code error;
        return !path.empty() && std::filesystem::is_regular_file(path, error);
    };
    const auto wall = files.files.find(SurfaceId::Wall);
    const auto screen = files.files.find(SurfaceId::Screen);
    return wall != files.files.end() && screen != files.files.end() && isFile(wall->second) &&
           isFile(screen->second) && isFile(files.wallThumb) && isFile(files.screenThumb);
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
    std::filesystem::create_directories(cardsDir);
    constexpr int SIZE = 64;
    const std::vector<std::uint8_t> transparent(SIZE * SIZE * 4, 0);
    writeAtomic(path, encodePng({transparent.data(), SIZE, SIZE, SIZE * 4, PixelOrder::RGBA}));
    return path.string();
}

} // namespace ambertide
