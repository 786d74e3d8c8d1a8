#pragma once
// The one record of settings the whole program reads, its defaults, patch validation and the
// public view handed to LAN clients.

#include "core/enums.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

struct AppConfig {
    std::string pin;
    std::string vjPin;
    std::string resolumeHost;
    std::int64_t resolumeRestPort = 0;
    std::int64_t oscPort = 0;
    TriggerMode triggerMode = TriggerMode::Rest;
    std::int64_t wallLayer = 0;
    std::int64_t wallStartSlot = 0;
    std::int64_t wallClipCount = 0;
    std::int64_t wallClearClip = 0;
    std::int64_t wallWidth = 0;
    std::int64_t wallHeight = 0;
    std::int64_t screenLayer = 0;
    std::int64_t screenStartSlot = 0;
    std::int64_t screenClipCount = 0;
    std::int64_t screenClearClip = 0;
    std::string textColor;
    TextOutline textOutline = TextOutline::Stroke;
    std::int64_t fadeDurationMs = 0;
    std::int64_t autoClearAfterMs = 0;
    std::string uploadsDir;
    std::string cardsDir;
    QueueOrdering queueOrdering = QueueOrdering::Newest;
    std::int64_t sessionDurationMinutes = 0;
    std::int64_t maxUploadSizeBytes = 0;
    std::int64_t lanPort = 0;
    // Letters on the wall smaller than this warn the operator; 0 means a tenth of the wall.
    std::int64_t minWallLetterHeight = 0;
    // Phone messages wait for a VJ's or the desk's approval before they queue.
    bool phoneMessagesNeedApproval = false;
    // Words that hold a phone message for approval whatever the setting above.
    std::vector<std::string> flaggedWords;
    // The oldest queued message goes on air this long after the wall is free.
    bool autoplay = false;
    std::int64_t autoplayGapMs = 0;

    bool operator==(const AppConfig&) const = default;

    // Built from the defaults alone; uploadsDir and cardsDir are empty.
    static AppConfig defaults();

    // Keys describing how the program maps onto the Resolume composition.
    static const std::vector<std::string>& mappingKeys();
    // Keys that change how cards look.
    static const std::vector<std::string>& renderKeys();

    // The height below which a message's letters on the wall warn the operator.
    std::int64_t legibleWallLetterHeight() const;

    // The configuration without secrets or local paths.
    nlohmann::json publicJSON() const;
    // The current value for a patch key, or null for keys that are not compared.
    nlohmann::json currentValue(std::string_view key) const;

    static bool mappingKeysChanged(const nlohmann::json& patch, const AppConfig& config);
    static bool renderKeysChanged(const nlohmann::json& patch, const AppConfig& config);
};

// The configuration keys with their defaults. The staff PIN and the VJ PIN have no built-in
// value: they are empty here and drawn at random when a database is first seeded.
const nlohmann::json& DEFAULTS();

// DEFAULTS with fresh random four-digit `pin` and `vjPin`, for seeding a new database.
nlohmann::json seedDefaults();

// Four decimal digits from the operating system's random source.
std::string randomPin();

AppConfig appConfig(const nlohmann::json& map);

class ConfigValidationError : public std::runtime_error {
public:
    enum class Kind { OutOfRange, HostIncludesPort, BadColor, PinNotFourDigits };

    ConfigValidationError(Kind kind, const std::string& message)
        : std::runtime_error(message), validationKind(kind) {}

    static ConfigValidationError outOfRange(const std::string& message) {
        return {Kind::OutOfRange, message};
    }
    static ConfigValidationError hostIncludesPort() {
        return {Kind::HostIncludesPort,
                "Host must not include a port. Use the port fields separately."};
    }
    static ConfigValidationError badColor() { return {Kind::BadColor, "Use a #RRGGBB color"}; }
    static ConfigValidationError pinNotFourDigits() {
        return {Kind::PinNotFourDigits, "PIN must be 4 digits"};
    }

    Kind kind() const { return validationKind; }

private:
    Kind validationKind;
};

// Checks only the keys present in the patch; throws the first failure.
void validateConfigLikePatch(const nlohmann::json& patch);

} // namespace ambertide
