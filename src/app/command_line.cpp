#include "app/command_line.hpp"

#include <QCommandLineParser>
#include <QStringList>
#include <vector>

namespace ambertide {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Every option, described for --help.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption headless{QStringLiteral("headless"),
                                QStringLiteral("Run the show without a window until interrupted "
                                               "(Ctrl+C, SIGINT or SIGTERM), then shut down "
                                               "cleanly.")};
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("Start the bundled Resolume stand-in on a free "
                                           "loopback port and drive it instead of Resolume "
                                           "Arena.")};
    QCommandLineOption dataDir{
        QStringLiteral("data-dir"),
        QStringLiteral("Keep the database, photos and cards under DIR instead of "
                       "$XDG_DATA_HOME/ambertide (or ~/.local/share/ambertide). The variable "
                       "AMBERTIDE_DATA_DIR does the same; the option wins over it. One show "
                       "runs per directory."),
        QStringLiteral("DIR")};
    QCommandLineOption checkConfig{QStringLiteral("check-config"),
                                   QStringLiteral("Check every stored setting and exit, naming "
                                                  "each invalid one; non-zero when one is.")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this text and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and exit.")};

    Parser() {
        parser.setApplicationDescription(
            QStringLiteral("Ambertide, the operator console for live events."));
        parser.addOptions({headless, demo, dataDir, checkConfig, help, version});
    }
};

// One entry of the help: its names, then its description wrapped beside them.
std::string helpRow(std::string head, const std::string& description) {
    constexpr std::size_t NAMES_WIDTH = 20;
    constexpr std::size_t LINE_WIDTH = 79;
    std::string text;
    if (head.size() + 2 > NAMES_WIDTH) {
        text += head + "\n";
        head.clear();
    }
    std::vector<std::string> lines{""};
    std::size_t start = 0;
    while (start <= description.size()) {
        std::size_t end = std::min(description.find(' ', start), description.size());
        const std::string word = description.substr(start, end - start);
        if (!lines.back().empty() &&
            NAMES_WIDTH + lines.back().size() + 1 + word.size() > LINE_WIDTH) {
            lines.emplace_back();
        }
        lines.back() += (lines.back().empty() ? "" : " ") + word;
        start = end + 1;
    }
    for (const auto& line : lines) {
        head.resize(NAMES_WIDTH, ' ');
        text += head + line + "\n";
        head.clear();
    }
    return text;
}

// The administration words and how many words follow each.
AdminCommand adminCommand(const QStringList& words) {
    auto word = [&words](qsizetype index) { return words.value(index).toStdString(); };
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
    if (first == "config" || first == "pins") {
        throw UsageError("Use: config list | config get KEY | config set KEY VALUE | pins");
    }
    throw UsageError("Unexpected argument: " + first);
}

// An administration command's words go after "--", so that a value such as -1 is not taken for
// an option; the options may stand anywhere.
QStringList withWordsLast(const QStringList& list) {
    if (list.size() < 2 ||
        (list[1] != QStringLiteral("config") && list[1] != QStringLiteral("pins"))) {
        return list;
    }
    QStringList options{list[0]};
    QStringList words;
    for (qsizetype index = 1; index < list.size(); ++index) {
        const QString& argument = list[index];
        if (argument == QStringLiteral("--data-dir") && index + 1 < list.size()) {
            options << argument << list[++index];
        } else if (argument.startsWith(QStringLiteral("--data-dir=")) ||
                   argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            options << argument;
        } else {
            words << argument;
        }
    }
    return options << QStringLiteral("--") << words;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& dataDirVariable) {
    Parser options;
    QStringList list{QStringLiteral("ambertide")};
    for (const auto& argument : arguments) {
        list.append(qt(argument));
    }
    if (!options.parser.parse(withWordsLast(list))) {
        throw UsageError(options.parser.errorText().toStdString());
    }
    CommandLine line;
    if (!options.parser.positionalArguments().isEmpty()) {
        line.admin = adminCommand(options.parser.positionalArguments());
    }
    if (options.parser.isSet(options.checkConfig)) {
        if (line.admin) {
            throw UsageError("--check-config takes no command");
        }
        line.admin = AdminCommand{AdminCommand::Kind::Check, "", ""};
    }
    line.help = options.parser.isSet(options.help);
    line.version = options.parser.isSet(options.version);
    line.headless = options.parser.isSet(options.headless);
    line.demo = options.parser.isSet(options.demo);
    if (dataDirVariable && !dataDirVariable->empty()) {
        line.dataDir = *dataDirVariable;
    }
    if (options.parser.isSet(options.dataDir)) {
        // The last one given counts, as with every other Linux tool.
        std::string value = options.parser.values(options.dataDir).last().toStdString();
        if (value.empty()) {
            throw UsageError("--data-dir needs a directory");
        }
        line.dataDir = std::move(value);
    }
    return line;
}

std::string usageText(const std::string& program) {
    // Written here rather than by the parser, whose help names the program by its full path.
    Parser options;
    std::string text = "Usage: " + program + " [options]\n       " + program +
                       " config list|get KEY|set KEY VALUE [--data-dir DIR]\n       " + program +
                       " pins [--data-dir DIR]\n\n" +
                       options.parser.applicationDescription().toStdString() + "\n\nOptions:\n";
    for (const QCommandLineOption* option :
         {&options.headless, &options.demo, &options.dataDir, &options.checkConfig, &options.help,
          &options.version}) {
        std::string head = " ";
        for (const QString& name : option->names()) {
            head += (head.size() > 1 ? ", " : " ") + std::string(name.size() == 1 ? "-" : "--") +
                    name.toStdString();
        }
        if (!option->valueName().isEmpty()) {
            head += " " + option->valueName().toStdString();
        }
        text += helpRow(head, option->description().toStdString());
    }
    text += "\nCommands, on the show of the data directory (a running show takes a change\n"
            "at once, as from its settings view):\n";
    const std::pair<const char*, const char*> commands[] = {
        {"config list", "Show every setting; the PINs masked."},
        {"config get KEY", "Show one setting."},
        {"config set KEY VALUE",
         "Change a setting, checked as the settings view checks it; a refused value exits "
         "with status 2."},
        {"pins", "Show the staff PIN and the VJ PIN."},
    };
    for (const auto& [head, description] : commands) {
        text += helpRow(std::string("  ") + head, description);
    }
    text += "\nEnvironment:\n" + helpRow(" AMBERTIDE_LAN_PORT",
                                         "Replaces the configured LAN port; 0 takes any free "
                                         "one.");
    return text;
}

std::string versionText() {
    return std::string("ambertide ") + AMBERTIDE_VERSION;
}

} // namespace ambertide
