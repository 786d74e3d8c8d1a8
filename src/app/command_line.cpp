#include "app/command_line.hpp"

namespace ambertide {

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& dataDirVariable) {
    CommandLine line;
    if (dataDirVariable && !dataDirVariable->empty()) {
        line.dataDir = *dataDirVariable;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--headless") {
            line.headless = true;
        } else if (argument == "--data-dir") {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                throw UsageError("--data-dir needs a directory");
            }
            line.dataDir = arguments[++i];
        } else if (argument.starts_with("--data-dir=")) {
            std::string value = argument.substr(std::string("--data-dir=").size());
            if (value.empty()) {
                throw UsageError("--data-dir needs a directory");
            }
            line.dataDir = std::move(value);
        } else {
            throw UsageError("Unknown option: " + argument);
        }
    }
    return line;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " [--headless] [--data-dir DIR]\n"
           "\n"
           "Ambertide, the operator console for live events.\n"
           "\n"
           "Options:\n"
           "  --headless      Run the show without a window until interrupted (Ctrl+C,\n"
           "                  SIGINT or SIGTERM), then shut down cleanly.\n"
           "  --data-dir DIR  Keep the database, photos and cards under DIR instead of\n"
           "                  $XDG_DATA_HOME/ambertide (or ~/.local/share/ambertide).\n"
           "                  The variable AMBERTIDE_DATA_DIR does the same; the option\n"
           "                  wins over it.\n"
           "  -h, --help      Show this text and exit.\n";
}

} // namespace ambertide
