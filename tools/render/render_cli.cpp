/*
 * Turns a command line into one of two jobs and prints the result as a single JSON object.
 * runRenderCli parses the arguments into Options, answers help and version, then calls intake when
 * --intake is given and renderSet otherwise. Both read their options by long dashed names and
 * report bad input by throwing UsageError. runRenderCli alone catches, and turns what was thrown
 * into a message and an exit code.
 */
#include "render_cli.hpp"

#include "core/errors.hpp"
#include "core/option_parser.hpp"
#include "render/card_renderer.hpp"
#include "render/image_io_utils.hpp"
#include "render/photo_processor.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace ambertide {

namespace {

// Built once and shared by parse and usage, so an option added here is both accepted and listed in
// the help. The synopsis in usage is written by hand and needs its own change.
const OptionParser& renderOptions() {
    static const OptionParser parser({
        {{"out"}, "DIR", "Where the cards, or the photo's files, are written."},
        {{"photo"}, "FILE", "A photo drawn beside the message."},
        {{"layout"}, "LAYOUT", "auto, side or stacked (auto)."},
        {{"wall"}, "WIDTHxHEIGHT", "The wall's size in pixels (3500x909)."},
        {{"outline"}, "OUTLINE", "stroke, shadow or none (stroke)."},
        {{"color"}, "#RRGGBB", "The letters' colour (#FFFFFF)."},
        {{"intake"}, "FILE", "Take the photo in as a LAN upload is, instead of drawing cards."},
        {{"mime"}, "TYPE", "The photo's type; else read from its first bytes."},
        {{"h", "help"}, "", "Show this text and exit."},
        {{"v", "version"}, "", "Show the version and exit."},
    });
    return parser;
}

std::string usage() {
    return "usage: ambertide-render --out DIR [--photo FILE] [--layout auto|side|stacked]\n"
           "                        [--wall WIDTHxHEIGHT] [--outline stroke|shadow|none]\n"
           "                        [--color #RRGGBB] MESSAGE\n"
           "       ambertide-render --intake FILE --out DIR [--mime TYPE]\n\nOptions:\n" +
           renderOptions().optionsHelp();
}

// The options by their long names with dashes ("--out"), and the message.
struct Options {
    std::map<std::string, std::string> values;
    std::vector<std::string> positional;

    bool has(const std::string& name) const { return values.contains(name); }
    // Gives an empty string for an absent option, so callers that must tell absent from empty ask
    // has() first.
    std::string get(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    }
};

Options parse(const QStringList& arguments) {
    std::vector<std::string> list;
    // Starts at 1 to skip the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        list.push_back(arguments[i].toStdString());
    }
    const ParsedOptions parsed = renderOptions().parse(list);
    Options options;
    for (const auto& [name, values] : parsed.values) {
        // The short names h and v are folded into the long ones, so the rest of the code needs to
        // ask only for --help and --version.
        const std::string longName = name == "h" ? "help" : name == "v" ? "version" : name;
        // The last value wins when an option is repeated: --layout side --layout stacked gives
        // stacked. back() needs at least one entry, also for options that take no value.
        options.values["--" + longName] = values.back();
    }
    options.positional = parsed.words;
    return options;
}

// The tool's messages start in lower case, the shared parser's too.
std::string lowerFirst(std::string text) {
    if (!text.empty()) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold for non-ASCII text.
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno has to be read right after the failed open, before another call can change it.
        throw std::runtime_error("Could not read " + path.string() + ": " + std::strerror(errno));
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string absolute(const std::string& path) {
    // Works on the text of the path alone: in /work, "a/../cards" becomes "/work/cards". The path
    // needn't exist, and symbolic links aren't resolved.
    return std::filesystem::absolute(path).lexically_normal().string();
}

// An absent option gives the fallback, while one that is present but not a known name throws, so a
// typing mistake never falls back silently.
template <class E> E enumOption(const Options& options, const std::string& name, E fallback) {
    if (!options.has(name)) {
        return fallback;
    }
    const auto value = enumFromText<E>(options.get(name));
    if (!value) {
        throw UsageError("bad value for " + name + ": " + options.get(name));
    }
    return *value;
}

std::pair<std::int64_t, std::int64_t> wallSize(const std::string& text) {
    const auto x = text.find('x');
    const auto number = [&](const std::string& part) -> std::int64_t {
        // The order matters: stol sees only one to five digits, so it can't overflow or meet a
        // sign, and each side ends up between 1 and 99999. In "3500x909x2" the second part is
        // "909x2", which the digit check refuses.
        if (part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stol(part) < 1) {
            throw UsageError("--wall must be WIDTHxHEIGHT in pixels, such as 3500x909");
        }
        return std::stol(part);
    };
    if (x == std::string::npos) {
        // Throws the usage error through the empty-part check. Without it, npos + 1 would wrap to
        // 0 and "3500" would be read as 3500x3500.
        number("");
    }
    return {number(text.substr(0, x)), number(text.substr(x + 1))};
}

std::string colour(const std::string& text) {
    // Length and "#" are checked first, then the search starts at index 1, so just the six digits
    // must be hexadecimal, in either case.
    const bool ok = text.size() == 7 && text[0] == '#' &&
                    text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok) {
        throw UsageError("--color must be #RRGGBB");
    }
    return text;
}

std::string guessMime(std::string_view data) {
    if (hasHeifBrand(data)) {
        return "image/heic";
    }
    if (data.starts_with("\xFF\xD8\xFF")) {
        return "image/jpeg";
    }
    if (data.starts_with("\x89PNG")) {
        return "image/png";
    }
    // RIFF is a container for other formats too, so the name at bytes 8 to 11 decides. The size
    // check comes first because substr throws when its start lies past the end.
    if (data.size() >= 12 && data.starts_with("RIFF") && data.substr(8, 4) == "WEBP") {
        return "image/webp";
    }
    return "application/octet-stream";
}

nlohmann::ordered_json renderSet(const Options& options) {
    // An unquoted message of several words arrives as several arguments and is refused here rather
    // than joined.
    if (options.positional.size() != 1) {
        throw UsageError("give the message as one argument");
    }
    CardRenderInput input;
    input.message = options.positional.front();
    input.layout = enumOption(options, "--layout", CardLayout::Auto);
    input.style.textOutline = enumOption(options, "--outline", TextOutline::Stroke);
    // Colour, wall and photo are set only when given; otherwise the defaults in CardRenderInput
    // stay in force.
    if (options.has("--color")) {
        input.style.textColor = colour(options.get("--color"));
    }
    if (options.has("--wall")) {
        std::tie(input.wallWidth, input.wallHeight) = wallSize(options.get("--wall"));
    }
    if (options.has("--photo")) {
        const auto path = absolute(options.get("--photo"));
        // The file is read here only to learn its size; the renderer gets the absolute path with
        // that width and height, not the bytes.
        const auto size = readUprightSize(readBytes(path));
        input.photo = CardPhoto{path, size.width, size.height};
    }
    CardRenderer renderer;
    const auto cards = renderer.renderCards(absolute(options.get("--out")), input);
    // An ordered object, so the keys are printed in the order they are set here.
    nlohmann::ordered_json out;
    out["key"] = cards.key;
    out["wall"] = cards.files.files.at(SurfaceId::Wall);
    out["screen"] = cards.files.files.at(SurfaceId::Screen);
    out["wallThumb"] = cards.files.wallThumb;
    out["screenThumb"] = cards.files.screenThumb;
    out["wallLetterHeight"] = cards.wallLetterHeight;
    return out;
}

nlohmann::ordered_json intake(const Options& options) {
    if (!options.positional.empty()) {
        throw UsageError("--intake takes no message");
    }
    const std::filesystem::path file = options.get("--intake");
    const std::string data = readBytes(file);
    // A type given with --mime is passed on as it is, without being compared with the file's
    // bytes.
    const std::string mime = options.has("--mime") ? options.get("--mime") : guessMime(data);
    const std::filesystem::path out = absolute(options.get("--out"));
    // The three folders sit under --out. Only the file's own name is handed on as the original
    // name: photos/cat.png becomes cat.png.
    const auto upload = PhotoProcessor::processSync(
        out / "uploads", out / "processed", out / "thumbnails", file.filename().string(), mime,
        data, static_cast<std::int64_t>(data.size()));
    nlohmann::ordered_json json;
    json["id"] = upload.id;
    json["originalFilename"] = upload.originalFilename;
    json["storageFilename"] = upload.storageFilename;
    json["mimeType"] = upload.mimeType;
    json["sizeBytes"] = upload.sizeBytes;
    json["width"] = upload.width;
    json["height"] = upload.height;
    json["localOriginalPath"] = upload.localOriginalPath;
    json["localDisplayPath"] = upload.localDisplayPath;
    json["localThumbnailPath"] = upload.localThumbnailPath;
    return json;
}

} // namespace

int runRenderCli(const QStringList& arguments) {
    try {
        const Options options = parse(arguments);
        // Help and version are answered before --out is demanded, so each works on its own; help
        // wins when both are given.
        if (options.has("--help")) {
            std::cout << usage();
            return 0;
        }
        if (options.has("--version")) {
            std::cout << "ambertide-render " << AMBERTIDE_VERSION << '\n';
            return 0;
        }
        if (!options.has("--out")) {
            throw UsageError("--out DIR is required");
        }
        const auto json = options.has("--intake") ? intake(options) : renderSet(options);
        // Printed only after the job has finished, so a job that throws leaves standard output
        // empty.
        std::cout << json.dump() << '\n';
        return 0;
    } catch (const UsageError& error) {
        // Mistakes in the command line give code 2 and the usage text. Anything else that is
        // thrown, such as an unreadable photo, gives code 1 and the message alone.
        std::cerr << "ambertide-render: " << lowerFirst(error.what()) << '\n';
        std::cerr << usage();
        return 2;
    } catch (...) {
        std::cerr << "ambertide-render: " << describe(std::current_exception()) << '\n';
        return 1;
    }
}

} // namespace ambertide
