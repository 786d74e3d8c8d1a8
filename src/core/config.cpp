#include "core/config.hpp"

#include "core/ids.hpp"
#include "core/text.hpp"

#include <cmath>
#include <limits>
#include <optional>

namespace ambertide {

using nlohmann::json;

namespace {

struct TextField {
    const char* key;
    std::string AppConfig::*member;
};
struct IntField {
    const char* key;
    std::int64_t AppConfig::*member;
};

const TextField TEXT_FIELDS[] = {
    {"pin", &AppConfig::pin},
    {"vjPin", &AppConfig::vjPin},
    {"resolumeHost", &AppConfig::resolumeHost},
    {"textColor", &AppConfig::textColor},
    {"uploadsDir", &AppConfig::uploadsDir},
    {"cardsDir", &AppConfig::cardsDir},
};

const IntField INT_FIELDS[] = {
    {"resolumeRestPort", &AppConfig::resolumeRestPort},
    {"oscPort", &AppConfig::oscPort},
    {"wallLayer", &AppConfig::wallLayer},
    {"wallStartSlot", &AppConfig::wallStartSlot},
    {"wallClipCount", &AppConfig::wallClipCount},
    {"wallClearClip", &AppConfig::wallClearClip},
    {"wallWidth", &AppConfig::wallWidth},
    {"wallHeight", &AppConfig::wallHeight},
    {"screenLayer", &AppConfig::screenLayer},
    {"screenStartSlot", &AppConfig::screenStartSlot},
    {"screenClipCount", &AppConfig::screenClipCount},
    {"screenClearClip", &AppConfig::screenClearClip},
    {"fadeDurationMs", &AppConfig::fadeDurationMs},
    {"autoClearAfterMs", &AppConfig::autoClearAfterMs},
    {"sessionDurationMinutes", &AppConfig::sessionDurationMinutes},
    {"maxUploadSizeBytes", &AppConfig::maxUploadSizeBytes},
    {"lanPort", &AppConfig::lanPort},
};

struct Range {
    const char* key;
    std::int64_t min;
    std::optional<std::int64_t> max;
};

const Range RANGES[] = {
    {"resolumeRestPort", 1, 65535},
    {"oscPort", 1, 65535},
    {"wallLayer", 1, std::nullopt},
    {"screenLayer", 1, std::nullopt},
    {"wallClipCount", 1, 100},
    {"screenClipCount", 1, 100},
    {"wallWidth", 100, 8192},
    {"wallHeight", 100, 8192},
    {"fadeDurationMs", 0, 10000},
    {"autoClearAfterMs", 1, std::nullopt},
    {"maxUploadSizeBytes", 1, 104857600},
    {"sessionDurationMinutes", 1, std::nullopt},
    {"lanPort", 0, 65535},
};

// A JSON integer as a signed 64-bit value; unsigned values beyond that range do not fit.
std::optional<std::int64_t> asInteger(const json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

// Reals are truncated toward zero; ones that are not finite or do not fit count as missing.
std::optional<std::int64_t> asTruncatedInteger(const json& value) {
    if (auto integer = asInteger(value)) {
        return integer;
    }
    if (value.is_number_float()) {
        double real = std::trunc(value.get<double>());
        if (std::isfinite(real) && real >= -9223372036854775808.0 && real < 9223372036854775808.0) {
            return static_cast<std::int64_t>(real);
        }
    }
    return std::nullopt;
}

const json* find(const json& map, const char* key) {
    if (!map.is_object()) {
        return nullptr;
    }
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

template <class E> E readEnum(const json& map, const char* key) {
    if (const json* value = find(map, key); value && value->is_string()) {
        if (auto parsed = enumFromText<E>(value->get_ref<const std::string&>())) {
            return *parsed;
        }
    }
    const json* fallback = find(DEFAULTS(), key);
    return enumFromText<E>(fallback->get_ref<const std::string&>()).value();
}

bool sameValue(const json& a, const json& b) {
    if (a.is_string() && b.is_string()) {
        return a == b;
    }
    if (a.is_number() && b.is_number()) {
        return a.get<double>() == b.get<double>();
    }
    return false;
}

bool groupChanged(const std::vector<std::string>& keys, const json& patch,
                  const AppConfig& config) {
    for (const auto& key : keys) {
        if (const json* value = find(patch, key.c_str())) {
            if (!sameValue(*value, config.currentValue(key))) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

const json& DEFAULTS() {
    static const json defaults = {
        {"pin", ""},
        {"vjPin", ""},
        {"resolumeHost", "127.0.0.1"},
        {"resolumeRestPort", 8080},
        {"oscPort", 2269},
        {"triggerMode", "rest"},
        {"wallLayer", 10},
        {"wallStartSlot", 13},
        {"wallClipCount", 15},
        {"wallClearClip", 28},
        {"wallWidth", 3500},
        {"wallHeight", 909},
        {"screenLayer", 11},
        {"screenStartSlot", 13},
        {"screenClipCount", 15},
        {"screenClearClip", 28},
        {"textColor", "#FFFFFF"},
        {"textOutline", "stroke"},
        {"fadeDurationMs", 400},
        {"autoClearAfterMs", 180000},
        {"queueOrdering", "newest"},
        {"sessionDurationMinutes", 480},
        {"maxUploadSizeBytes", 26214400},
        {"lanPort", 41238},
    };
    return defaults;
}

std::string randomPin() {
    // Rejection sampling keeps all 10000 PINs equally likely.
    for (;;) {
        std::string bytes = randomBytes(2);
        unsigned value =
            static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]);
        if (value < 60000) {
            std::string pin = std::to_string(10000 + value % 10000);
            return pin.substr(1);
        }
    }
}

json seedDefaults() {
    json seed = DEFAULTS();
    seed["pin"] = randomPin();
    seed["vjPin"] = randomPin();
    return seed;
}

AppConfig appConfig(const json& map) {
    AppConfig config;
    for (const auto& field : TEXT_FIELDS) {
        const json* value = find(map, field.key);
        const json* fallback = find(DEFAULTS(), field.key);
        if (value && value->is_string()) {
            config.*field.member = value->get<std::string>();
        } else if (fallback && fallback->is_string()) {
            config.*field.member = fallback->get<std::string>();
        } else {
            config.*field.member = "";
        }
    }
    for (const auto& field : INT_FIELDS) {
        std::optional<std::int64_t> result;
        if (const json* value = find(map, field.key)) {
            result = asTruncatedInteger(*value);
        }
        if (!result) {
            if (const json* fallback = find(DEFAULTS(), field.key)) {
                result = asInteger(*fallback);
            }
        }
        config.*field.member = result.value_or(0);
    }
    config.triggerMode = readEnum<TriggerMode>(map, "triggerMode");
    config.textOutline = readEnum<TextOutline>(map, "textOutline");
    config.queueOrdering = readEnum<QueueOrdering>(map, "queueOrdering");
    return config;
}

AppConfig AppConfig::defaults() {
    return appConfig(DEFAULTS());
}

const std::vector<std::string>& AppConfig::mappingKeys() {
    static const std::vector<std::string> keys = {
        "resolumeHost",    "resolumeRestPort", "wallLayer",      "wallStartSlot",
        "wallClipCount",   "wallClearClip",    "screenLayer",    "screenStartSlot",
        "screenClipCount", "screenClearClip",  "fadeDurationMs",
    };
    return keys;
}

const std::vector<std::string>& AppConfig::renderKeys() {
    static const std::vector<std::string> keys = {"wallWidth", "wallHeight", "textColor",
                                                  "textOutline"};
    return keys;
}

json AppConfig::publicJSON() const {
    return {
        {"resolumeHost", resolumeHost},
        {"resolumeRestPort", resolumeRestPort},
        {"triggerMode", toText(triggerMode)},
        {"wallLayer", wallLayer},
        {"wallStartSlot", wallStartSlot},
        {"wallClipCount", wallClipCount},
        {"wallClearClip", wallClearClip},
        {"wallWidth", wallWidth},
        {"wallHeight", wallHeight},
        {"screenLayer", screenLayer},
        {"screenStartSlot", screenStartSlot},
        {"screenClipCount", screenClipCount},
        {"screenClearClip", screenClearClip},
        {"textColor", textColor},
        {"textOutline", toText(textOutline)},
        {"fadeDurationMs", fadeDurationMs},
        {"autoClearAfterMs", autoClearAfterMs},
        {"queueOrdering", toText(queueOrdering)},
        {"sessionDurationMinutes", sessionDurationMinutes},
        {"maxUploadSizeBytes", maxUploadSizeBytes},
        {"lanPort", lanPort},
        {"oscPort", oscPort},
    };
}

json AppConfig::currentValue(std::string_view key) const {
    if (key == "resolumeHost") {
        return resolumeHost;
    }
    if (key == "textColor") {
        return textColor;
    }
    if (key == "textOutline") {
        return toText(textOutline);
    }
    static const std::string_view compared[] = {
        "resolumeRestPort", "wallLayer",      "wallStartSlot",   "wallClipCount",
        "wallClearClip",    "screenLayer",    "screenStartSlot", "screenClipCount",
        "screenClearClip",  "fadeDurationMs", "wallWidth",       "wallHeight",
    };
    for (auto name : compared) {
        if (name == key) {
            for (const auto& field : INT_FIELDS) {
                if (field.key == key) {
                    return this->*field.member;
                }
            }
        }
    }
    return nullptr;
}

bool AppConfig::mappingKeysChanged(const json& patch, const AppConfig& config) {
    return groupChanged(mappingKeys(), patch, config);
}

bool AppConfig::renderKeysChanged(const json& patch, const AppConfig& config) {
    return groupChanged(renderKeys(), patch, config);
}

void validateConfigLikePatch(const json& patch) {
    if (const json* host = find(patch, "resolumeHost"); host && host->is_string()) {
        std::string trimmed = trimWhitespace(host->get_ref<const std::string&>());
        if (trimmed.empty()) {
            throw ConfigValidationError::outOfRange("resolumeHost: must not be empty");
        }
        if (regexMatches("^[^:\\s]+:\\d+\\z", trimmed)) {
            throw ConfigValidationError::hostIncludesPort();
        }
    }
    if (const json* color = find(patch, "textColor"); color && color->is_string()) {
        // "\z" and not "$": ICU's "$" also matches before a final line break, which would let
        // "#FFFFFF\n" or a PIN "1234\n" through.
        if (!regexMatches("^#[0-9a-fA-F]{6}\\z", color->get_ref<const std::string&>())) {
            throw ConfigValidationError::badColor();
        }
    }
    if (const json* pin = find(patch, "pin"); pin && pin->is_string()) {
        if (!regexMatches("^\\d{4}\\z", pin->get_ref<const std::string&>())) {
            throw ConfigValidationError::pinNotFourDigits();
        }
    }
    for (const auto& range : RANGES) {
        const json* value = find(patch, range.key);
        if (!value || !value->is_number_integer()) {
            continue;
        }
        auto integer = asInteger(*value);
        bool outside = !integer || *integer < range.min || (range.max && *integer > *range.max);
        if (outside) {
            throw ConfigValidationError::outOfRange(std::string(range.key) + ": out of range");
        }
    }
}

} // namespace ambertide
