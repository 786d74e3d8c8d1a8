#pragma once
// Finding the operator's flagged words in a guest's message: whole words only, whatever their
// case, accents or compatibility forms, in any script (ICU word boundaries, dictionaries for the
// scripts written without spaces).

#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

// The flagged words the message contains, each once, in the list's order and spelling.
std::vector<std::string> flaggedWordsIn(std::string_view message,
                                        const std::vector<std::string>& flaggedWords);

} // namespace ambertide
