#include "app/command_line.hpp"

#include "core/option_parser.hpp"

namespace ambertide {

namespace {

// Every option, described for --help.
OptionParser options() {
    return OptionParser({
        {{"headless"},
         "",
         "Run the show without a window until interrupted (Ctrl+C, SIGINT or SIGTERM), then "
         "shut down cleanly."},
        {{"demo"},
         "",
         "Start the bundled Resolume stand-in on a free loopback port and drive it instead of "
         "Resolume Arena."},
        {{"data-dir"},
         "DIR",
         "Keep the database, photos and cards under DIR instead of $XDG_DATA_HOME/ambertide (or "
         "~/.local/share/ambertide). The variable AMBERTIDE_DATA_DIR does the same; the option "
         "wins over it. One show runs per directory."},
        {{"check-config"},
         "",
         "Check every stored setting and exit, naming each invalid one; non-zero when one is."},
        {{"h", "help"}, "", "Show this text and exit."},
        {{"v", "version"}, "", "Show the version and exit."},
    });
}

// The administration words.
AdminCommand adminCommand(const std::vector<std::string>& words) {
    auto word = [&words](std::size_t index) {
        return index < words.size() ? words[index] : std::string();
    };
    const std::string first = word(0);
    const std::string verb = word(1);
    if (first == "pins" && words.size() == 1) {
        return {AdminCommand::Kind::Pins, "", ""};
    }
    if (first == "config" && verb == "list" && words.size() == 2) {
        return {AdminCommand::Kind::List, "", ""};
    }
    if (first == "config" && verb == "get" && words.size() == 3) {
        return {AdminCommand::Kind::Get, word(2), ""};
    }
    if (first == "config" && verb == "set" && words.size() == 4) {
        return {AdminCommand::Kind::Set, word(2), word(3)};
    }
    if (first == "import") {
        if (words.size() != 2) {
            throw UsageError("import needs one file: ambertide import FILE [--data-dir DIR]");
        }
        return {AdminCommand::Kind::Import, word(1), ""};
    }
    if (first == "config" || first == "pins") {
        throw UsageError("Use: config list | config get KEY | config set KEY VALUE | pins");
    }
    throw UsageError("Unexpected argument: " + first);
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& dataDirVariable) {
    const ParsedOptions parsed = options().parse(arguments);
    CommandLine line;
    if (!parsed.words.empty()) {
        line.admin = adminCommand(parsed.words);
    }
    if (parsed.isSet("check-config")) {
        if (line.admin) {
            throw UsageError("--check-config takes no command");
        }
        line.admin = AdminCommand{AdminCommand::Kind::Check, "", ""};
    }
    line.help = parsed.isSet("h");
    line.version = parsed.isSet("v");
    line.headless = parsed.isSet("headless");
    line.demo = parsed.isSet("demo");
    if (dataDirVariable && !dataDirVariable->empty()) {
        line.dataDir = *dataDirVariable;
    }
    if (auto dataDir = parsed.last("data-dir")) {
        if (dataDir->empty()) {
            throw UsageError("--data-dir needs a directory");
        }
        line.dataDir = *dataDir;
    }
    return line;
}

std::string usageText(const std::string& program) {
    std::string text = "Usage: " + program + " [options]\n       " + program +
                       " config list|get KEY|set KEY VALUE [--data-dir DIR]\n       " + program +
                       " pins [--data-dir DIR]\n       " + program +
                       " import FILE [--data-dir DIR]\n\nAmbertide, the operator console for live "
                       "events.\n\nOptions:\n" +
                       options().optionsHelp();
    text += "\nCommands, on the show of the data directory (a running show takes a change\n"
            "at once, as from its settings view):\n";
    const std::pair<const char*, const char*> commands[] = {
        {"config list", "Show every setting; the PINs masked."},
        {"config get KEY", "Show one setting."},
        {"config set KEY VALUE",
         "Change a setting, checked as the settings view checks it; a refused value exits "
         "with status 2."},
        {"pins", "Show the staff PIN and the VJ PIN."},
        {"import FILE",
         "Queue a CSV (table,message[,layout]) or text list (one message a line) in a show "
         "that is not running; refused lines are listed as FILE:LINE: why."},
    };
    for (const auto& [head, description] : commands) {
        text += helpRow(std::string("  ") + head, description);
    }
    text += "\nEnvironment:\n" + helpRow("  AMBERTIDE_LAN_PORT",
                                         "Replaces the configured LAN port; 0 takes any free "
                                         "one.");
    return text;
}

std::string versionText() {
    return std::string("ambertide ") + AMBERTIDE_VERSION;
}

} // namespace ambertide
