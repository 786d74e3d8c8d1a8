#pragma once
// The built-in test card shown before doors open: the show's name, this computer's time, a frame
// at each card's safe area (where message text is laid out) and both surfaces' sizes written on
// them. Safe from any thread: drawing uses its own images only.

#include "core/records.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace ambertide {

struct TestCardInput {
    std::string showName;
    // This computer's local time as the card shows it, "20:15".
    std::string time;
    std::int64_t wallWidth = 3500;
    std::int64_t wallHeight = 909;
};

// Draws both cards and writes them into the directory (replacing the last test card); the key
// is "test-card". Fails with the file system's error.
CardPaths writeTestCards(const std::filesystem::path& cardsDir, const TestCardInput& input);

} // namespace ambertide
