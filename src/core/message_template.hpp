#pragma once
// Saved message texts with one blank for the operator or the phone to fill ("Happy birthday
// ____!"). A blank is a run of three or more underscores.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ambertide {

inline constexpr std::size_t MAX_TEMPLATES = 50;

// Where the blank starts and how long it is, in bytes; none without one.
std::optional<std::pair<std::size_t, std::size_t>> templateBlank(std::string_view text);

// The templates trimmed, in order; throws ShowError (bad request) naming the first one refused.
std::vector<std::string> checkedTemplates(const std::vector<std::string>& texts);

} // namespace ambertide
