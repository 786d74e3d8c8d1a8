/*
 * Finds the blank in a template and checks a whole set of templates. checkedTemplates puts each
 * trimmed text through messageRefusal, then has blankCount call templateBlank repeatedly to detect
 * a second blank; the first failure throws, so no partial list is returned.
 */
#include "core/message_template.hpp"

#include "core/errors.hpp"
#include "core/message_list.hpp"
#include "core/text.hpp"

namespace ambertide {
namespace {

constexpr std::size_t BLANK_RUN = 3;

std::size_t blankCount(std::string_view text) {
    std::size_t count = 0;
    for (auto blank = templateBlank(text); blank;) {
        ++count;
        // The position is relative to what is left of the text, so start and length are cut off
        // together: "Hi ____!" gives {3, 4} and leaves "!".
        text.remove_prefix(blank->first + blank->second);
        blank = templateBlank(text);
    }
    return count;
}

} // namespace

std::optional<std::pair<std::size_t, std::size_t>> templateBlank(std::string_view text) {
    for (std::size_t pos = text.find('_'); pos != std::string_view::npos;) {
        const std::size_t end = text.find_first_not_of('_', pos);
        const std::size_t length = (end == std::string_view::npos ? text.size() : end) - pos;
        if (length >= BLANK_RUN) {
            return std::pair{pos, length};
        }
        // A shorter run is skipped whole: in "a_b ___" the underscore at 1 is passed over and the
        // blank found at 4.
        pos = end == std::string_view::npos ? end : text.find('_', end);
    }
    return std::nullopt;
}

std::vector<std::string> checkedTemplates(const std::vector<std::string>& texts) {
    if (texts.size() > MAX_TEMPLATES) {
        throw ShowError::badRequest("At most " + std::to_string(MAX_TEMPLATES) +
                                    " templates can be kept.");
    }
    std::vector<std::string> checked;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        const std::string text = trimWhitespace(texts[index]);
        const std::string name = "Template " + std::to_string(index + 1) + ": ";
        // The fixed table label is never blank, so only the text can be refused.
        if (const std::string refusal = messageRefusal("template", text); !refusal.empty()) {
            throw ShowError::badRequest(name + refusal + ".");
        }
        if (blankCount(text) > 1) {
            throw ShowError::badRequest(name + "a template has one blank (____) at most.");
        }
        checked.push_back(text);
    }
    return checked;
}

} // namespace ambertide
