#pragma once
// Line breaks to try for a message. Pure functions over ICU: callable from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

// Trimmed of Unicode white space at both ends and upper-cased with full case mapping.
std::string cardText(const std::string& message);

// Texts to try, line breaks as "\n": the operator's own breaks when the message has any, else
// the balanced 2-, 3- and 4-line texts (as the word count allows) and last the one-line text.
std::vector<std::string> lineLayoutCandidates(const std::string& text);

// Whether ICU's line-break rules let a line of `text` begin at every one of `starts` (UTF-16
// offsets): false when one of them lies inside a word.
bool lineBreaksAllowed(std::u16string_view text, const std::vector<int>& starts);

// `lineCount` lines of the words, in order, whose longest line (in grapheme clusters, words
// joined by single spaces) is as short as possible; ties keep the earliest start of a line.
// Precondition: 1 <= lineCount <= words.size().
std::vector<std::string> balancedLines(const std::vector<std::string>& words, int lineCount);

} // namespace ambertide
