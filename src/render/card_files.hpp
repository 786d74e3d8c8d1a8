#pragma once
// Where a card set lives and the transparent clear card. Stateless: every function runs on the
// caller's thread and may run on any thread at once.

#include "core/enums.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace ambertide {

struct CardFilesWithThumbs {
    std::map<SurfaceId, std::string> files;
    std::string wallThumb;
    std::string screenThumb;

    bool operator==(const CardFilesWithThumbs&) const = default;
};

// Every card file name matches this; other components recognise card files by it.
inline constexpr std::string_view CARD_FILE_PATTERN =
    R"(^card-[0-9a-f]{16}-(wall|screen)(-thumb)?\.png$)";
inline constexpr std::string_view CLEAR_CARD_NAME = "ambertide-clear.png";
inline constexpr int SCREEN_CARD_WIDTH = 3840;
inline constexpr int SCREEN_CARD_HEIGHT = 2160;
inline constexpr int CARD_THUMB_WIDTH = 960;

// The version of the text fitting a set's pixels come from, recorded in each of its four files
// (a PNG text chunk). Raised whenever the same message would be laid out differently: a set
// drawn before then counts as missing and is drawn again under its same names. Files that
// record no version were drawn by version 1, which could break a word inside.
inline constexpr int CARD_FITTER_VERSION = 2;

// The four paths of a set, whether or not the files exist.
CardFilesWithThumbs cardFiles(const std::filesystem::path& cardsDir, std::string_view key);
// True only when both cards and both thumbnails exist as files drawn by CARD_FITTER_VERSION.
bool cardFilesExist(const CardFilesWithThumbs& files);
// The PNG with CARD_FITTER_VERSION recorded right after its header; unchanged when it is no PNG.
std::string withFitterVersion(std::string png);
// The fitter version a card file records; 0 when it records none or cannot be read.
int cardFitterVersion(const std::string& path);
// Whether a bare file name matches CARD_FILE_PATTERN.
bool isCardFileName(std::string_view name);
// The card key a name matching CARD_FILE_PATTERN carries: the 16 characters after "card-".
std::string cardKeyOf(std::string_view cardFileName);
// The clear card's path, written (64 x 64, fully transparent) when missing.
std::string ensureClearCard(const std::filesystem::path& cardsDir);

} // namespace ambertide
