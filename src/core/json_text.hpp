#pragma once
// JSON text writers for stored configuration values, the slot offset and published events.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ambertide {

// The text as a quoted JSON string literal; non-ASCII, '/' and U+007F pass unescaped.
std::string jsonEscape(std::string_view text);

// One value as JSON text; whole reals below 10^15 in magnitude are written as integers.
std::string jsonScalar(const nlohmann::json& value);

// Compact JSON text, or "null" when the value cannot be represented (such as invalid UTF-8).
std::string encodeJSON(const nlohmann::json& value);

} // namespace ambertide
