/*
 * Reads a command line against a table of OptionSpecs and writes the help from that same table.
 * parse takes the arguments left to right, looks each option up with find and files its value
 * under the spec's first name, so ParsedOptions must be asked for that name and not for an alias.
 * Anything that does not fit throws UsageError, and helpRow lays out the rows for optionsHelp.
 */
#include "core/option_parser.hpp"

#include <cctype>

namespace ambertide {

namespace {

// "--x" and "-x" start options; "-" alone and "-1" are words.
bool isOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-' &&
           (argument[1] == '-' || std::isalpha(static_cast<unsigned char>(argument[1])));
}

} // namespace

std::optional<std::string> ParsedOptions::last(const std::string& name) const {
    auto found = values.find(name);
    if (found == values.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second.back();
}

const std::vector<std::string>& ParsedOptions::all(const std::string& name) const {
    // Gives the returned reference something lasting to point at when the option was not given.
    static const std::vector<std::string> none;
    auto found = values.find(name);
    return found == values.end() ? none : found->second;
}

OptionParser::OptionParser(std::vector<OptionSpec> options) : specs(std::move(options)) {}

const OptionSpec* OptionParser::find(const std::string& name) const {
    for (const auto& spec : specs) {
        for (const auto& known : spec.names) {
            if (known == name) {
                return &spec;
            }
        }
    }
    return nullptr;
}

ParsedOptions OptionParser::parse(const std::vector<std::string>& arguments) const {
    ParsedOptions parsed;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--") {
            parsed.words.insert(parsed.words.end(), arguments.begin() + index + 1, arguments.end());
            break;
        }
        if (!isOption(argument)) {
            parsed.words.push_back(argument);
            continue;
        }
        const std::size_t dashes = argument[1] == '-' ? 2 : 1;
        const std::size_t equals = argument.find('=');
        // Without an equals sign the length is huge and substr stops at the end of the argument.
        // "--port=80" gives "port", "-p" gives "p".
        const std::string name = argument.substr(dashes, equals - dashes);
        const OptionSpec* spec = find(name);
        // One dash goes with one letter and two dashes with a longer name, so "-port" and "--p"
        // are refused, and so are bundled letters such as "-ab".
        if (!spec || (dashes == 1) != (name.size() == 1)) {
            throw UsageError("Unknown option '" + name + "'.");
        }
        std::string value;
        if (spec->valueName.empty()) {
            if (equals != std::string::npos) {
                throw UsageError("Unexpected value after '" + argument.substr(0, equals) + "'.");
            }
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (index + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, even "--" or another option, and
            // the increment keeps the loop from reading it again.
            value = arguments[++index];
        } else {
            throw UsageError("Missing value after '" + argument + "'.");
        }
        // A switch stores an empty string, which is what makes isSet true for it.
        parsed.values[spec->names.front()].push_back(std::move(value));
    }
    return parsed;
}

std::string OptionParser::optionsHelp() const {
    std::string text;
    for (const auto& spec : specs) {
        // The leading space plus the one before the first name indent the row by two: "  --port,
        // -p N".
        std::string names = " ";
        for (const auto& name : spec.names) {
            names +=
                (names.size() > 1 ? ", " : " ") + std::string(name.size() == 1 ? "-" : "--") + name;
        }
        if (!spec.valueName.empty()) {
            names += " " + spec.valueName;
        }
        text += helpRow(names, spec.description);
    }
    return text;
}

std::string helpRow(std::string names, const std::string& description) {
    constexpr std::size_t NAMES_WIDTH = 20;
    constexpr std::size_t LINE_WIDTH = 79;
    std::string text;
    // Names of up to 18 characters leave two spaces before the description; longer ones get a line
    // of their own.
    if (names.size() + 2 > NAMES_WIDTH) {
        text += names + "\n";
        names.clear();
    }
    std::vector<std::string> lines{""};
    std::size_t start = 0;
    // The bound is inclusive so that an empty description still passes once and yields its row.
    while (start <= description.size()) {
        const std::size_t end = std::min(description.find(' ', start), description.size());
        const std::string word = description.substr(start, end - start);
        // The text column has 79 - 20 = 59 characters. A longer single word is not split and runs
        // over.
        if (!lines.back().empty() &&
            NAMES_WIDTH + lines.back().size() + 1 + word.size() > LINE_WIDTH) {
            lines.emplace_back();
        }
        lines.back() += (lines.back().empty() ? "" : " ") + word;
        start = end + 1;
    }
    for (const auto& line : lines) {
        // The names stand on the first line only; once cleared, they pad the following lines with
        // 20 spaces.
        names.resize(NAMES_WIDTH, ' ');
        text += names + line + "\n";
        names.clear();
    }
    return text;
}

} // namespace ambertide
