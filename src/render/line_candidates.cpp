/*
 * Turns a message into upper-case text and proposes ways to break it into lines.
 * lineLayoutCandidates unifies line breaks, passes the text through cardText, and keeps breaks the
 * writer made; otherwise it splits the text into words and has balancedLines spread them over two
 * or more lines. Separately, lineBreaksAllowed asks ICU whether given line starts are legal break
 * positions. The ICU line iterator is kept per thread, so calls on different threads share no
 * state.
 */
#include "render/line_candidates.hpp"

#include "core/text.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace ambertide {

namespace {

// Limits only the breaks proposed here; a message with its own breaks may have more lines.
constexpr int MAX_LINES = 4;

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// "[ \t]*\n[ \t]*" becomes "\n".
std::string tightenBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            // Blanks before the break are already in `out`, so they are taken back. This stops at
            // an earlier break, so empty lines survive: "A\n \nB" becomes "A\n\nB".
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
                out.pop_back();
            }
            out.push_back('\n');
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
                ++i;
            }
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

// Counts what a reader sees as characters: a letter followed by a combining accent is one. Without
// an ICU iterator it falls back to code points, where the same pair counts as two.
class GraphemeCounter {
public:
    GraphemeCounter() {
        UErrorCode status = U_ZERO_ERROR;
        breakIterator.reset(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            breakIterator.reset();
        }
    }

    int count(const std::string& text) {
        const auto unicode = icu::UnicodeString::fromUTF8(text);
        if (!breakIterator) {
            return unicode.countChar32();
        }
        breakIterator->setText(unicode);
        int n = 0;
        // Each step ends one cluster, so the number of steps is the count, and empty text gives 0.
        for (int32_t p = breakIterator->next(); p != icu::BreakIterator::DONE;
             p = breakIterator->next()) {
            ++n;
        }
        return n;
    }

private:
    std::unique_ptr<icu::BreakIterator> breakIterator;
};

// One line-break iterator per thread, made on first use: making one reads ICU's rules.
icu::BreakIterator* lineBreaks() {
    // An iterator holds its text and position, so threads cannot share one. A failed creation is
    // remembered as null for the rest of the thread.
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

} // namespace

// `starts` are UTF-16 offsets into `text`. An empty list passes, and so does everything when ICU
// has no iterator.
bool lineBreaksAllowed(std::u16string_view text, const std::vector<int>& starts) {
    icu::BreakIterator* breaks = lineBreaks();
    if (breaks == nullptr) {
        return true;
    }
    // Refers to the caller's characters without copying them; false says they need not end in a
    // null.
    const icu::UnicodeString unicode(false, text.data(), static_cast<int32_t>(text.size()));
    breaks->setText(unicode);
    // The iterator still refers to the text after this call; every call sets its own first.
    return std::all_of(starts.begin(), starts.end(), [&](int start) {
        return start >= 0 && start <= unicode.length() && breaks->isBoundary(start);
    });
}

// The root locale makes the result independent of the system language. Upper-casing can lengthen
// text, as "ß" becomes "SS", so offsets into the message do not carry over.
std::string cardText(const std::string& message) {
    auto text = icu::UnicodeString::fromUTF8(trimWhitespace(message));
    text.toUpper(icu::Locale::getRoot());
    return utf8(text);
}

std::vector<std::string> lineLayoutCandidates(const std::string& text) {
    // Carriage returns from other systems count as line breaks.
    auto unicode = icu::UnicodeString::fromUTF8(text);
    // Pairs go first, or each "\r\n" would turn into two breaks.
    unicode.findAndReplace(icu::UnicodeString(u"\r\n"), icu::UnicodeString(u"\n"));
    unicode.findAndReplace(icu::UnicodeString(u"\r"), icu::UnicodeString(u"\n"));
    const std::string upper = cardText(utf8(unicode));
    if (upper.find('\n') != std::string::npos) {
        return {tightenBreaks(upper)};
    }
    const auto u = icu::UnicodeString::fromUTF8(upper);
    std::vector<std::string> words;
    int32_t start = 0;
    // Runs one step past the last character so that the end of the text closes the last word as
    // white space does. Steps are whole code points, so surrogate pairs stay together, and runs of
    // white space give no empty words.
    for (int32_t i = 0; i <= u.length();) {
        if (i == u.length() || u_isUWhiteSpace(u.char32At(i))) {
            if (i > start) {
                words.push_back(utf8(u.tempSubStringBetween(start, i)));
            }
            if (i == u.length()) {
                break;
            }
            i = u.moveIndex32(i, 1);
            start = i;
        } else {
            i = u.moveIndex32(i, 1);
        }
    }
    std::vector<std::string> candidates;
    const int n = static_cast<int>(words.size());
    // Three words give a two-line, a three-line and finally the one-line candidate; an empty
    // message gives just one empty string.
    for (int k = 2; k <= std::min(n, MAX_LINES); ++k) {
        candidates.push_back(joined(balancedLines(words, k), "\n"));
    }
    candidates.push_back(joined(words, " "));
    return candidates;
}

// Splits the words, in order, so that the longest line is as short as possible. A line count below
// 1 or above the number of words gives a single line.
std::vector<std::string> balancedLines(const std::vector<std::string>& words, int lineCount) {
    const int n = static_cast<int>(words.size());
    if (lineCount < 1 || lineCount > n) {
        return {joined(words, " ")};
    }
    // prefix[i] = graphemes of words 0..i-1 where every word but the first carries the space
    // before it; the space joins the word's cluster when the word opens with a combining mark.
    GraphemeCounter counter;
    std::vector<int> own(n);
    std::vector<int> spaced(n);
    for (int i = 0; i < n; ++i) {
        own[i] = counter.count(words[i]);
        spaced[i] = counter.count(" " + words[i]);
    }
    std::vector<long> prefix(n + 1, 0);
    for (int i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + spaced[i];
    }
    const auto lineLength = [&](int j, int i) { // words j .. i-1
        // The first word counts without its space. For HI BIG DAY, prefix is 0, 3, 7, 11, so words
        // 1 to 2 measure 11 - 7 + 3 = 7, the length of "BIG DAY".
        return prefix[i] - prefix[j + 1] + own[j];
    };
    constexpr long INF = std::numeric_limits<long>::max();
    // best[e][i] is the smallest possible longest line with the first i words on e lines, and
    // cut[e][i] is the word that opens the last of them.
    std::vector<std::vector<long>> best(lineCount + 1, std::vector<long>(n + 1, INF));
    std::vector<std::vector<int>> cut(lineCount + 1, std::vector<int>(n + 1, 0));
    best[0][0] = 0;
    for (int e = 1; e <= lineCount; ++e) {
        for (int i = e; i <= n; ++i) {
            // Starting at e - 1 leaves at least one word for each earlier line.
            for (int j = e - 1; j <= i - 1; ++j) {
                if (best[e - 1][j] == INF) {
                    continue;
                }
                const long cost = std::max(best[e - 1][j], lineLength(j, i));
                // HI BIG DAY on two lines costs 7 when cut after HI and 6 when cut after BIG, so
                // the latter wins. On a tie the earlier cut stays: A B C becomes "A" and "B C".
                if (best[e][i] > cost) {
                    best[e][i] = cost;
                    cut[e][i] = j;
                }
            }
        }
    }
    std::vector<std::string> lines(lineCount);
    int i = n;
    // Walks the cuts back from the last line, each one giving the end of the line before.
    for (int e = lineCount; e >= 1; --e) {
        const int j = cut[e][i];
        lines[e - 1] = joined(std::vector<std::string>(words.begin() + j, words.begin() + i), " ");
        i = j;
    }
    return lines;
}

} // namespace ambertide
