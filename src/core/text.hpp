#pragma once
// Unicode text rules shared by configuration and rendering, all through ICU.

#include <string>
#include <string_view>

namespace ambertide {

// Removes Unicode white space (line breaks included) from both ends.
std::string trimWhitespace(std::string_view text);

// Whether an ICU regular expression finds a match in the text; `\d` and `\s` are Unicode-aware.
bool regexMatches(std::string_view pattern, std::string_view text);

} // namespace ambertide
