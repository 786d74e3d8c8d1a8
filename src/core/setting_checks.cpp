/*
 * Checks settings by key before they are used, with DEFAULTS() as the table of known keys and of
 * the type each value must have. checkSetting is the single gate: settingFromText converts typed
 * text and then passes through it, checkSettingsPatch throws at the first bad key, and
 * settingProblems gathers the texts of all refusals instead. A key added to the defaults therefore
 * becomes settable with its type checked, without a change here.
 */
#include "core/setting_checks.hpp"

#include "core/enums.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

namespace ambertide {

using nlohmann::json;

namespace {

// The words come from the enum's own text table, in its order, so a new value there is accepted
// and listed in the refusal.
template <class E> std::vector<std::string> choicesOf() {
    std::vector<std::string> texts;
    for (const auto& [value, text] : EnumTexts<E>::values) {
        texts.emplace_back(text);
    }
    return texts;
}

// The keys whose value is one of a few words.
const std::map<std::string, std::vector<std::string>>& CHOICES() {
    static const std::map<std::string, std::vector<std::string>> choices = {
        {"triggerMode", choicesOf<TriggerMode>()},
        {"textOutline", choicesOf<TextOutline>()},
        {"queueOrdering", choicesOf<QueueOrdering>()},
    };
    return choices;
}

// Builds the error for the caller to throw, with the key in front of the reason.
ConfigValidationError refused(const std::string& key, const std::string& reason) {
    return ConfigValidationError::outOfRange(key + ": " + reason);
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : ", ") + word;
    }
    return text;
}

void checkSetting(const std::string& key, const json& value) {
    const json& defaults = DEFAULTS();
    auto fallback = defaults.find(key);
    if (fallback == defaults.end()) {
        throw refused(key, "no such setting");
    }
    // The default's type decides: a whole number refuses 5.0, a list may be empty but holds only
    // strings, and a default of any other kind asks for text.
    if (fallback->is_number_integer()) {
        if (!value.is_number_integer()) {
            throw refused(key, "must be a whole number");
        }
    } else if (fallback->is_boolean()) {
        if (!value.is_boolean()) {
            throw refused(key, "must be true or false");
        }
    } else if (fallback->is_array()) {
        if (!value.is_array() || !std::all_of(value.begin(), value.end(),
                                              [](const json& word) { return word.is_string(); })) {
            throw refused(key, "must be a list of words");
        }
    } else if (!value.is_string()) {
        throw refused(key, "must be text");
    } else if (auto choices = CHOICES().find(key); choices != CHOICES().end()) {
        const auto& words = choices->second;
        if (std::find(words.begin(), words.end(), value.get<std::string>()) == words.end()) {
            throw refused(key, "must be one of " + joined(words));
        }
    }
    // The general config check runs last, on a patch of this one key.
    try {
        // The VJ PIN follows the staff PIN's rule.
        validateConfigLikePatch(json{{key == "vjPin" ? "pin" : key, value}});
    } catch (const ConfigValidationError& error) {
        // The error is thrown anew with its kind kept, and the key is added only when the text
        // does not already start with it.
        const std::string message = error.what();
        // Every text names its key, as the range checks' do.
        throw ConfigValidationError(
            error.kind(), message.starts_with(key + ":") ? message : key + ": " + message);
    }
}

} // namespace

// Built once, on the first call, in the order in which DEFAULTS() lists its keys.
const std::vector<std::string>& settableKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> names;
        for (const auto& [key, value] : DEFAULTS().items()) {
            names.push_back(key);
        }
        return names;
    }();
    return keys;
}

json settingFromText(const std::string& key, const std::string& text) {
    const json& defaults = DEFAULTS();
    auto fallback = defaults.find(key);
    if (fallback == defaults.end()) {
        throw refused(key, "no such setting");
    }
    // Stays as typed, untrimmed, when the default is text.
    json value = text;
    if (fallback->is_number_integer()) {
        std::int64_t number = 0;
        const char* end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, number);
        // from_chars stops at the first character it cannot use, so the end must be compared as
        // well: "12x" stops after 12 and is refused. Empty text, a leading space or plus sign and
        // a number too large for 64 bits are refused too.
        if (text.empty() || error != std::errc() || stop != end) {
            throw refused(key, "must be a whole number");
        }
        value = number;
    } else if (fallback->is_boolean()) {
        if (text != "true" && text != "false") {
            throw refused(key, "must be true or false");
        }
        value = text == "true";
    } else if (fallback->is_array()) {
        // A list is written as its words with commas between them.
        value = json::array();
        // Empty words are dropped: "a, b,,c" gives a, b and c, and empty text gives an empty list.
        // After the last word start is one past the size, which ends the loop.
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t comma = std::min(text.find(',', start), text.size());
            if (std::string word = trimWhitespace(text.substr(start, comma - start));
                !word.empty()) {
                value.push_back(std::move(word));
            }
            start = comma + 1;
        }
    }
    // Conversion settles only the type; choices and ranges are checked here, by the same rules as
    // for a JSON patch.
    checkSetting(key, value);
    return value;
}

void checkSettingsPatch(const json& patch) {
    if (!patch.is_object()) {
        throw ConfigValidationError::outOfRange("Settings must be a JSON object");
    }
    for (const auto& [key, value] : patch.items()) {
        checkSetting(key, value);
    }
}

std::vector<std::string> settingProblems(const json& stored) {
    std::vector<std::string> problems;
    // Walks the known keys, not the stored ones, so a stored key without a default is passed over
    // in silence, whereas checkSettingsPatch refuses it.
    for (const auto& key : settableKeys()) {
        auto value = stored.find(key);
        if (value == stored.end()) {
            continue;
        }
        // Caught inside the loop so that one bad value does not hide the problems of the keys
        // after it.
        try {
            checkSetting(key, *value);
        } catch (const ConfigValidationError& error) {
            problems.emplace_back(error.what());
        }
    }
    return problems;
}

json settingValues(const AppConfig& config) {
    json values = config.publicJSON();
    // Both PINs are set on top of the public JSON, so the result carries them whatever
    // publicJSON() leaves out, and showing it shows them.
    values["pin"] = config.pin;
    values["vjPin"] = config.vjPin;
    return values;
}

} // namespace ambertide
