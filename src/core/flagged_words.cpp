/*
 * Looks for listed words in a message by folding both sides to the same plain form, then searching
 * for each word as a substring. A hit counts only if ICU's word iterator, run over the same folded
 * message, sees a boundary at both ends. Offsets therefore all refer to the folded text, not to
 * the message as written.
 */
#include "core/flagged_words.hpp"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace ambertide {

namespace {

// Decomposed, without its combining marks, then case-folded in compatibility form: "Café",
// "CAFE" and "ｃａｆｅ" compare equal.
icu::UnicodeString folded(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    // ICU calls do nothing once status holds a failure, so one check covers both lookups. The
    // normalizers are shared ICU singletons and must not be deleted.
    if (U_FAILURE(status)) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    }
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString decomposed = nfd->normalize(source, status);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            bare.append(c);
        }
        // A character outside the basic plane takes two UTF-16 units, so the step depends on the
        // character.
        i += U16_LENGTH(c);
    }
    icu::UnicodeString result = fold->normalize(bare, status);
    return U_FAILURE(status) ? bare : result;
}

// For "art" in "start art", the hit at 2 is inside a word and is rejected; the search resumes at 3
// and accepts 6 to 9.
bool foundAsWhole(const icu::UnicodeString& text, icu::BreakIterator& words,
                  const icu::UnicodeString& word) {
    for (int32_t at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        if (words.isBoundary(at) && words.isBoundary(at + word.length())) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> flaggedWordsIn(std::string_view message,
                                        const std::vector<std::string>& flaggedWords) {
    std::vector<std::string> found;
    if (flaggedWords.empty()) {
        return found;
    }
    const icu::UnicodeString text = folded(message);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        return found;
    }
    // The iterator refers to this string rather than copying it, so text must stay alive and
    // unchanged during the loop.
    words->setText(text);
    for (const std::string& flagged : flaggedWords) {
        const icu::UnicodeString word = folded(flagged);
        // An entry made only of combining marks folds to nothing and is skipped. Repeats are
        // matched by exact spelling, so "Café" and "cafe" can both be reported.
        if (word.isEmpty() || std::find(found.begin(), found.end(), flagged) != found.end()) {
            continue;
        }
        if (foundAsWhole(text, *words, word)) {
            found.push_back(flagged);
        }
    }
    return found;
}

} // namespace ambertide
