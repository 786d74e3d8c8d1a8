#pragma once
// The program's command line: which storage root, and whether to run without a window.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ambertide {

struct CommandLine {
    bool help = false;
    bool headless = false;
    // Replaces the default storage root.
    std::optional<std::string> dataDir;

    bool operator==(const CommandLine&) const = default;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `arguments` excludes the program name; `dataDirVariable` is AMBERTIDE_DATA_DIR when set.
// --data-dir wins over the variable.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& dataDirVariable);

std::string usageText(const std::string& program);

} // namespace ambertide
