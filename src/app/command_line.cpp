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
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this text and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and exit.")};

    Parser() {
        parser.setApplicationDescription(
            QStringLiteral("Ambertide, the operator console for live events."));
        parser.addOptions({headless, demo, dataDir, help, version});
    }
};

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& dataDirVariable) {
    Parser options;
    QStringList list{QStringLiteral("ambertide")};
    for (const auto& argument : arguments) {
        list.append(qt(argument));
    }
    if (!options.parser.parse(list)) {
        throw UsageError(options.parser.errorText().toStdString());
    }
    CommandLine line;
    QStringList positional = options.parser.positionalArguments();
    if (!positional.isEmpty() && positional.first() == QStringLiteral("import")) {
        if (positional.size() != 2) {
            throw UsageError("import needs one file: ambertide import FILE [--data-dir DIR]");
        }
        line.importFile = positional.at(1).toStdString();
        positional.clear();
    }
    if (!positional.isEmpty()) {
        throw UsageError("Unexpected argument: " + positional.first().toStdString());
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
    constexpr std::size_t NAMES_WIDTH = 20;
    constexpr std::size_t LINE_WIDTH = 79;
    Parser options;
    std::string text = "Usage: " + program + " [options]\n       " + program +
                       " import FILE [--data-dir DIR]  (queue a list of messages)\n\n" +
                       options.parser.applicationDescription().toStdString() + "\n\nOptions:\n";
    for (const QCommandLineOption* option :
         {&options.headless, &options.demo, &options.dataDir, &options.help, &options.version}) {
        std::string head = " ";
        for (const QString& name : option->names()) {
            head += (head.size() > 1 ? ", " : " ") + std::string(name.size() == 1 ? "-" : "--") +
                    name.toStdString();
        }
        if (!option->valueName().isEmpty()) {
            head += " " + option->valueName().toStdString();
        }
        if (head.size() + 2 > NAMES_WIDTH) {
            text += head + "\n";
            head.clear();
        }
        std::vector<std::string> lines{""};
        for (const QString& word : option->description().split(QLatin1Char(' '))) {
            if (!lines.back().empty() &&
                NAMES_WIDTH + lines.back().size() + 1 + word.size() > LINE_WIDTH) {
                lines.emplace_back();
            }
            lines.back() += (lines.back().empty() ? "" : " ") + word.toStdString();
        }
        for (const auto& line : lines) {
            head.resize(NAMES_WIDTH, ' ');
            text += head + line + "\n";
            head.clear();
        }
    }
    return text;
}

std::string versionText() {
    return std::string("ambertide ") + AMBERTIDE_VERSION;
}

} // namespace ambertide
