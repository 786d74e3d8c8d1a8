#include "render_cli.hpp"

#include "core/errors.hpp"
#include "render/card_renderer.hpp"
#include "render/image_io_utils.hpp"
#include "render/photo_processor.hpp"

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

constexpr const char* USAGE =
    "usage: ambertide-render --out DIR [--photo FILE] [--layout auto|side|stacked]\n"
    "                        [--wall WIDTHxHEIGHT] [--outline stroke|shadow|none]\n"
    "                        [--color #RRGGBB] MESSAGE\n"
    "       ambertide-render --intake FILE --out DIR [--mime TYPE]\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::map<std::string, std::string> values;
    std::vector<std::string> positional;

    bool has(const std::string& name) const { return values.contains(name); }
    std::string get(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    }
};

Options parse(const QStringList& arguments) {
    static const std::vector<std::string> NAMES{"--out",     "--photo", "--layout", "--wall",
                                                "--outline", "--color", "--intake", "--mime"};
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const std::string arg = arguments[i].toStdString();
        if (arg == "--help" || arg == "-h") {
            options.values["--help"] = "";
            return options;
        }
        if (arg.starts_with("--") && arg != "--") {
            if (std::find(NAMES.begin(), NAMES.end(), arg) == NAMES.end()) {
                throw UsageError("unknown option " + arg);
            }
            if (i + 1 >= arguments.size()) {
                throw UsageError(arg + " needs a value");
            }
            options.values[arg] = arguments[++i].toStdString();
        } else if (arg == "--") {
            for (++i; i < arguments.size(); ++i) {
                options.positional.push_back(arguments[i].toStdString());
            }
        } else {
            options.positional.push_back(arg);
        }
    }
    return options;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Could not read " + path.string() + ": " + std::strerror(errno));
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string absolute(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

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
        if (part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stol(part) < 1) {
            throw UsageError("--wall must be WIDTHxHEIGHT in pixels, such as 3500x909");
        }
        return std::stol(part);
    };
    if (x == std::string::npos) {
        number("");
    }
    return {number(text.substr(0, x)), number(text.substr(x + 1))};
}

std::string colour(const std::string& text) {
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
    if (data.size() >= 12 && data.starts_with("RIFF") && data.substr(8, 4) == "WEBP") {
        return "image/webp";
    }
    return "application/octet-stream";
}

nlohmann::ordered_json renderSet(const Options& options) {
    if (options.positional.size() != 1) {
        throw UsageError("give the message as one argument");
    }
    CardRenderInput input;
    input.message = options.positional.front();
    input.layout = enumOption(options, "--layout", CardLayout::Auto);
    input.style.textOutline = enumOption(options, "--outline", TextOutline::Stroke);
    if (options.has("--color")) {
        input.style.textColor = colour(options.get("--color"));
    }
    if (options.has("--wall")) {
        std::tie(input.wallWidth, input.wallHeight) = wallSize(options.get("--wall"));
    }
    if (options.has("--photo")) {
        const auto path = absolute(options.get("--photo"));
        const auto size = readUprightSize(readBytes(path));
        input.photo = CardPhoto{path, size.width, size.height};
    }
    CardRenderer renderer;
    const auto cards = renderer.renderCards(absolute(options.get("--out")), input);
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
    const std::string mime = options.has("--mime") ? options.get("--mime") : guessMime(data);
    const std::filesystem::path out = absolute(options.get("--out"));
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
        if (options.has("--help")) {
            std::cout << USAGE;
            return 0;
        }
        if (!options.has("--out")) {
            throw UsageError("--out DIR is required");
        }
        const auto json = options.has("--intake") ? intake(options) : renderSet(options);
        std::cout << json.dump() << '\n';
        return 0;
    } catch (const UsageError& error) {
        std::cerr << "ambertide-render: " << error.what() << '\n';
        std::cerr << USAGE;
        return 2;
    } catch (...) {
        std::cerr << "ambertide-render: " << describe(std::current_exception()) << '\n';
        return 1;
    }
}

} // namespace ambertide
