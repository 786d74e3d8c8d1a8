/*
 * Turns a loosely typed JSON map into a typed AppConfig and back, driven by one table of keys.
 * Each row pairs a key with a reader and a writer for its field, plus a default, an optional
 * range, a visibility and a group. appConfig runs the readers over a map, while publicJSON and
 * currentValue run the writers. Reading is lenient and falls back to defaults;
 * validateConfigLikePatch is the strict side and throws on a bad patch. The group decides which
 * keys mappingKeysChanged and renderKeysChanged compare with the current configuration.
 */
#include "core/config.hpp"

#include "core/ids.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace ambertide {

using nlohmann::json;

namespace {

// Which consequence a change of the key has.
enum class Group { None, Mapping, Render };

// Both ends are inclusive, and no `max` means no upper limit. Only validateConfigLikePatch applies
// a range; the readers don't clamp.
struct Range {
    std::int64_t min;
    std::optional<std::int64_t> max;
};

// The record's field behind a key, as JSON: read from a configuration map, and its value now.
struct Field {
    // `value` is null when the map lacks the key and `fallback` is null when the key has no
    // default, so a reader has to cope with either. Plain function pointers are enough because the
    // field is a template argument of the lambda's maker and nothing is captured.
    void (*read)(AppConfig& config, const json* value, const json* fallback);
    json (*value)(const AppConfig& config);
};

// One configuration key: its field, default, integer range, visibility and group.
struct ConfigKey {
    const char* key;
    Field field;
    // Null: the key has no default and is never stored (the imposed directories).
    json fallback;
    std::optional<Range> range;
    bool isPublic;
    Group group;
};

// A JSON integer as a signed 64-bit value; unsigned values beyond that range do not fit.
std::optional<std::int64_t> asInteger(const json& value) {
    if (value.is_number_integer()) {
        // The JSON library counts unsigned numbers as integers too, and converting
        // 9223372036854775808 to a signed value would wrap to a negative one.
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
        // The limits are -2^63 and 2^63, both exact as doubles. The upper one is excluded because
        // the largest signed value is 2^63 - 1, and casting a real outside the range is undefined.
        // 12.9 gives 12 and -0.5 gives 0.
        if (std::isfinite(real) && real >= -9223372036854775808.0 && real < 9223372036854775808.0) {
            return static_cast<std::int64_t>(real);
        }
    }
    return std::nullopt;
}

// A value of another type reads like a missing one. Without a default, as for uploadsDir, the
// field becomes empty, so the reader always assigns it.
template <std::string AppConfig::*Member> Field text() {
    return {[](AppConfig& config, const json* value, const json* fallback) {
                if (value && value->is_string()) {
                    config.*Member = value->get<std::string>();
                } else if (fallback && fallback->is_string()) {
                    config.*Member = fallback->get<std::string>();
                } else {
                    config.*Member = "";
                }
            },
            [](const AppConfig& config) { return json(config.*Member); }};
}

// Reals are accepted from the map, so 8080.7 reads as 8080, while the text "8080" isn't a number
// and gives the default. With neither usable the field is 0.
template <std::int64_t AppConfig::*Member> Field integer() {
    return {[](AppConfig& config, const json* value, const json* fallback) {
                std::optional<std::int64_t> result;
                if (value) {
                    result = asTruncatedInteger(*value);
                }
                if (!result && fallback) {
                    result = asInteger(*fallback);
                }
                config.*Member = result.value_or(0);
            },
            [](const AppConfig& config) { return json(config.*Member); }};
}

template <bool AppConfig::*Member> Field boolean() {
    return {[](AppConfig& config, const json* value, const json* fallback) {
                // Only a JSON boolean counts: 1 or "true" in the map gives the default, and
                // without a boolean default the field is false.
                const json* chosen = value && value->is_boolean() ? value : fallback;
                config.*Member = chosen && chosen->is_boolean() && chosen->get<bool>();
            },
            [](const AppConfig& config) { return json(config.*Member); }};
}

// Trimmed, without empty entries; anything but a list of texts reads as the fallback.
template <std::vector<std::string> AppConfig::*Member> Field words() {
    return {[](AppConfig& config, const json* value, const json* fallback) {
                // An empty list is still a list, so it replaces the default instead of falling
                // back to it.
                const json* chosen = value && value->is_array() ? value : fallback;
                (config.*Member).clear();
                if (!chosen || !chosen->is_array()) {
                    return;
                }
                for (const json& entry : *chosen) {
                    // An entry that isn't text is dropped alone and the rest is kept: ["a", 3, " b
                    // "] reads as "a" and "b".
                    if (!entry.is_string()) {
                        continue;
                    }
                    std::string word = trimWhitespace(entry.get_ref<const std::string&>());
                    if (!word.empty()) {
                        (config.*Member).push_back(std::move(word));
                    }
                }
            },
            [](const AppConfig& config) { return json(config.*Member); }};
}

template <auto Member> Field enumeration() {
    using E = std::remove_cvref_t<decltype(std::declval<AppConfig>().*Member)>;
    return {[](AppConfig& config, const json* value, const json* fallback) {
                if (value && value->is_string()) {
                    if (auto parsed = enumFromText<E>(value->get_ref<const std::string&>())) {
                        config.*Member = *parsed;
                        return;
                    }
                }
                // An unknown name falls back like a missing one. The default is used unchecked, so
                // the row of an enumeration key must have a default text that enumFromText
                // accepts: a null one would be dereferenced here, and an unknown one makes value()
                // throw.
                config.*Member = enumFromText<E>(fallback->get_ref<const std::string&>()).value();
            },
            [](const AppConfig& config) { return json(toText(config.*Member)); }};
}

// Named values for the table's columns. PUBLIC puts a key into publicJSON. ANY leaves a key
// without a range check, which suits texts and also integers such as wallStartSlot.
constexpr bool PUBLIC = true;
constexpr bool PRIVATE = false;
constexpr std::optional<Range> ANY = std::nullopt;
constexpr std::optional<std::int64_t> UNLIMITED = std::nullopt;

// Every configuration key, once; a new key is one line here. The integer ranges are checked in
// the order of this table.
const std::vector<ConfigKey>& KEYS() {
    using C = AppConfig;
    // Built on the first call and kept for the rest of the program, so the pointers to defaults
    // that appConfig hands to the readers stay valid.
    static const std::vector<ConfigKey> keys = {
        {"pin", text<&C::pin>(), "", ANY, PRIVATE, Group::None},
        {"vjPin", text<&C::vjPin>(), "", ANY, PRIVATE, Group::None},
        {"resolumeHost", text<&C::resolumeHost>(), "127.0.0.1", ANY, PUBLIC, Group::Mapping},
        {"resolumeRestPort", integer<&C::resolumeRestPort>(), 8080, Range{1, 65535}, PUBLIC,
         Group::Mapping},
        {"oscPort", integer<&C::oscPort>(), 2269, Range{1, 65535}, PUBLIC, Group::None},
        {"triggerMode", enumeration<&C::triggerMode>(), "rest", ANY, PUBLIC, Group::None},
        {"wallLayer", integer<&C::wallLayer>(), 10, Range{1, UNLIMITED}, PUBLIC, Group::Mapping},
        {"wallStartSlot", integer<&C::wallStartSlot>(), 13, ANY, PUBLIC, Group::Mapping},
        {"wallClearClip", integer<&C::wallClearClip>(), 28, ANY, PUBLIC, Group::Mapping},
        {"screenLayer", integer<&C::screenLayer>(), 11, Range{1, UNLIMITED}, PUBLIC,
         Group::Mapping},
        {"screenStartSlot", integer<&C::screenStartSlot>(), 13, ANY, PUBLIC, Group::Mapping},
        {"screenClearClip", integer<&C::screenClearClip>(), 28, ANY, PUBLIC, Group::Mapping},
        {"wallClipCount", integer<&C::wallClipCount>(), 15, Range{1, 100}, PUBLIC, Group::Mapping},
        {"screenClipCount", integer<&C::screenClipCount>(), 15, Range{1, 100}, PUBLIC,
         Group::Mapping},
        {"wallWidth", integer<&C::wallWidth>(), 3500, Range{100, 8192}, PUBLIC, Group::Render},
        {"wallHeight", integer<&C::wallHeight>(), 909, Range{100, 8192}, PUBLIC, Group::Render},
        {"textColor", text<&C::textColor>(), "#FFFFFF", ANY, PUBLIC, Group::Render},
        {"textOutline", enumeration<&C::textOutline>(), "stroke", ANY, PUBLIC, Group::Render},
        {"fadeDurationMs", integer<&C::fadeDurationMs>(), 400, Range{0, 10000}, PUBLIC,
         Group::Mapping},
        {"autoClearAfterMs", integer<&C::autoClearAfterMs>(), 180000, Range{1, UNLIMITED}, PUBLIC,
         Group::None},
        {"uploadsDir", text<&C::uploadsDir>(), nullptr, ANY, PRIVATE, Group::None},
        {"cardsDir", text<&C::cardsDir>(), nullptr, ANY, PRIVATE, Group::None},
        {"queueOrdering", enumeration<&C::queueOrdering>(), "newest", ANY, PUBLIC, Group::None},
        {"maxUploadSizeBytes", integer<&C::maxUploadSizeBytes>(), 26214400, Range{1, 104857600},
         PUBLIC, Group::None},
        {"sessionDurationMinutes", integer<&C::sessionDurationMinutes>(), 480, Range{1, UNLIMITED},
         PUBLIC, Group::None},
        {"lanPort", integer<&C::lanPort>(), 41238, Range{0, 65535}, PUBLIC, Group::None},
        {"minWallLetterHeight", integer<&C::minWallLetterHeight>(), 0, Range{0, 8192}, PUBLIC,
         Group::None},
        {"phoneMessagesNeedApproval", boolean<&C::phoneMessagesNeedApproval>(), false, ANY, PUBLIC,
         Group::None},
        {"flaggedWords", words<&C::flaggedWords>(), json::array(), ANY, PUBLIC, Group::None},
        {"autoplay", boolean<&C::autoplay>(), false, ANY, PUBLIC, Group::None},
        {"autoplayGapMs", integer<&C::autoplayGapMs>(), 2000, Range{0, 600000}, PUBLIC,
         Group::None},
    };
    return keys;
}

// Keeps the table's order.
std::vector<std::string> keysOf(Group group) {
    std::vector<std::string> keys;
    for (const auto& entry : KEYS()) {
        if (entry.group == group) {
            keys.emplace_back(entry.key);
        }
    }
    return keys;
}

// The pointer leads into `map` and holds only while that map lives unchanged. A map that isn't an
// object reads as having no keys. A key stored as JSON null is found, not missing, and it is then
// up to the reader to reject its type.
const json* find(const json& map, const char* key) {
    if (!map.is_object()) {
        return nullptr;
    }
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// Numbers are compared as doubles, so 10 and 10.0 are the same. Values of different kinds, and
// booleans, lists and nulls, count as different. The mapping and render keys are all texts, names
// or integers; a key of another kind added to those groups would count as changed whenever a patch
// holds it.
bool sameValue(const json& a, const json& b) {
    if (a.is_string() && b.is_string()) {
        return a == b;
    }
    if (a.is_number() && b.is_number()) {
        return a.get<double>() == b.get<double>();
    }
    return false;
}

// Only keys present in the patch can count as changed, and sending the current value again
// doesn't. `config` must be the configuration from before the patch is applied.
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

// Holds the keys that have a default, so uploadsDir and cardsDir are absent. Both PINs are empty
// here; seedDefaults fills them in.
const json& DEFAULTS() {
    static const json defaults = [] {
        json map = json::object();
        for (const auto& entry : KEYS()) {
            if (!entry.fallback.is_null()) {
                map[entry.key] = entry.fallback;
            }
        }
        return map;
    }();
    return defaults;
}

std::string randomPin() {
    // Rejection sampling keeps all 10000 PINs equally likely.
    for (;;) {
        std::string bytes = randomBytes(2);
        unsigned value =
            static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]);
        // Two bytes give 0 to 65535. Without the limit, the remainders 0 to 5535 would come up
        // seven times and the others six. Adding 10000 and cutting the first digit keeps leading
        // zeros: 40007 gives 10007, then "0007".
        if (value < 60000) {
            std::string pin = std::to_string(10000 + value % 10000);
            return pin.substr(1);
        }
    }
}

// Works on a copy, so the shared defaults keep their empty PINs, and each call draws new ones.
json seedDefaults() {
    json seed = DEFAULTS();
    seed["pin"] = randomPin();
    seed["vjPin"] = randomPin();
    return seed;
}

// Every field is set whatever the map holds, since each reader falls back on a missing or mistyped
// value. Ranges are not looked at: an integer outside its range is taken as it is.
AppConfig appConfig(const json& map) {
    AppConfig config;
    for (const auto& entry : KEYS()) {
        entry.field.read(config, find(map, entry.key),
                         entry.fallback.is_null() ? nullptr : &entry.fallback);
    }
    return config;
}

AppConfig AppConfig::defaults() {
    return appConfig(DEFAULTS());
}

const std::vector<std::string>& AppConfig::mappingKeys() {
    static const std::vector<std::string> keys = keysOf(Group::Mapping);
    return keys;
}

const std::vector<std::string>& AppConfig::renderKeys() {
    static const std::vector<std::string> keys = keysOf(Group::Render);
    return keys;
}

// Zero, the default, means no height was chosen and a tenth of the wall's height is used: 909 / 10
// gives 90 in integer division.
std::int64_t AppConfig::legibleWallLetterHeight() const {
    // A 909 px wall reads well from about 90 px letters up.
    return minWallLetterHeight > 0 ? minWallLetterHeight : wallHeight / 10;
}

// The PINs and the two directories are marked PRIVATE in the table and so stay out of the result.
json AppConfig::publicJSON() const {
    json result = json::object();
    for (const auto& entry : KEYS()) {
        if (entry.isPublic) {
            result[entry.key] = entry.field.value(*this);
        }
    }
    return result;
}

// An unknown key and one without a group, such as "lanPort", both give JSON null, which sameValue
// never takes as equal. groupChanged therefore has to pass only keys that belong to a group.
json AppConfig::currentValue(std::string_view key) const {
    // Only the keys whose change has a consequence are compared.
    for (const auto& entry : KEYS()) {
        if (entry.key == key && entry.group != Group::None) {
            return entry.field.value(*this);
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

// Looks only at keys the patch holds and throws at the first failure: host, colour, PIN and word
// list, then the ranges in table order. A host, colour or PIN that isn't text passes here, because
// reading replaces it with the default.
void validateConfigLikePatch(const json& patch) {
    if (const json* host = find(patch, "resolumeHost"); host && host->is_string()) {
        std::string trimmed = trimWhitespace(host->get_ref<const std::string&>());
        if (trimmed.empty()) {
            throw ConfigValidationError::outOfRange("resolumeHost: must not be empty");
        }
        // Refuses a name followed by a port, such as "media:8080", as the port has its own key.
        // The part before the colon may hold no other colon, so an IPv6 address like "::1" isn't
        // mistaken for one.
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
    // Stricter than reading: a single entry that isn't text fails the whole patch. An empty list
    // passes, which lets a patch clear the words.
    if (const json* list = find(patch, "flaggedWords")) {
        const bool texts =
            list->is_array() &&
            std::all_of(list->begin(), list->end(), [](const json& w) { return w.is_string(); });
        if (!texts) {
            throw ConfigValidationError::outOfRange("flaggedWords: must be a list of words");
        }
    }
    for (const auto& entry : KEYS()) {
        const json* value = find(patch, entry.key);
        if (!entry.range || !value || !value->is_number_integer()) {
            continue;
        }
        auto integer = asInteger(*value);
        const Range& range = *entry.range;
        // An integer too large for a signed 64-bit value comes back as none and counts as outside,
        // even for a key with no upper limit. For lanPort, 65535 passes and 65536 throws; for
        // autoClearAfterMs, 0 throws.
        bool outside = !integer || *integer < range.min || (range.max && *integer > *range.max);
        if (outside) {
            throw ConfigValidationError::outOfRange(std::string(entry.key) + ": out of range");
        }
    }
}

} // namespace ambertide
