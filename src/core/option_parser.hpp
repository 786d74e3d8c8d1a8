#pragma once
// The command line of every Ambertide program: long options as "--name VALUE" or
// "--name=VALUE", short ones as "-x", words, and "--" before words that start with a dash; and
// the help text written from the same table. A word such as "-1" is a word, not an option. Pure:
// safe from any thread.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ambertide {

// A command line that cannot be understood; the text says why.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One option: its names without dashes (one letter for a short name), the name of its value
// (empty for a switch) and what it does.
struct OptionSpec {
    std::vector<std::string> names;
    std::string valueName;
    std::string description;
};

// The options and words of one command line. An option given twice keeps both values.
struct ParsedOptions {
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> words;

    bool isSet(const std::string& name) const { return values.contains(name); }
    // The last value given, as with every other Linux tool.
    std::optional<std::string> last(const std::string& name) const;
    const std::vector<std::string>& all(const std::string& name) const;
};

class OptionParser {
public:
    explicit OptionParser(std::vector<OptionSpec> options);

    // `arguments` excludes the program name. Every value is kept under the option's first name.
    ParsedOptions parse(const std::vector<std::string>& arguments) const;

    // The options' part of the help, one entry per option, wrapped to 79 columns.
    std::string optionsHelp() const;

private:
    const OptionSpec* find(const std::string& name) const;

    std::vector<OptionSpec> specs;
};

// One entry of a help text: its names, then its description wrapped beside them.
std::string helpRow(std::string names, const std::string& description);

} // namespace ambertide
