#pragma once
// The program's command line: which storage root, whether to run without a window, and whether
// to bring the bundled Resolume stand-in. Pure functions; safe from any thread.

#include "core/option_parser.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ambertide {

// Administration of a show without its window: `config list`, `config get KEY`,
// `config set KEY VALUE`, `pins`, --check-config, and `import FILE` (the file in `key`).
struct AdminCommand {
    enum class Kind { List, Get, Set, Pins, Check, Import };
    Kind kind = Kind::List;
    std::string key;
    std::string value;

    bool operator==(const AdminCommand&) const = default;
};

struct CommandLine {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool demo = false;
    // Replaces the default storage root.
    std::optional<std::string> dataDir;
    // Set for an administration command instead of a show.
    std::optional<AdminCommand> admin;

    bool operator==(const CommandLine&) const = default;
};

// `arguments` excludes the program name; `dataDirVariable` is AMBERTIDE_DATA_DIR when set.
// --data-dir wins over the variable. Both "--data-dir DIR" and "--data-dir=DIR" are accepted.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& dataDirVariable);

// `program` is the name the help shows, without any directory.
std::string usageText(const std::string& program);
// "ambertide 1.2.3", the build's project version.
std::string versionText();

} // namespace ambertide
