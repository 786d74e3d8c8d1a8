#pragma once
// Whole setting values as an administrator or the VJ gives them: the key must be one that can be
// set, the value of the key's type, then the settings view's range and format checks. Plain
// functions over the configuration table: safe from any thread.

#include "core/config.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ambertide {

// Every key that can be set (all but the imposed directories), in alphabetical order.
const std::vector<std::string>& settableKeys();

// The value `text` stands for under `key`: a whole number for a number key, one of the choices
// for a choice key, else the text itself. Throws ConfigValidationError naming the key.
nlohmann::json settingFromText(const std::string& key, const std::string& text);

// Throws the first problem of the patch as ConfigValidationError: an unknown key, a value of the
// wrong type or choice, or a failed range or format check.
void checkSettingsPatch(const nlohmann::json& patch);

// Every problem of the stored values, one text each in key order; keys that are not settings
// are left alone.
std::vector<std::string> settingProblems(const nlohmann::json& stored);

// Every settable key with its value, the PINs included.
nlohmann::json settingValues(const AppConfig& config);

} // namespace ambertide
