// Every arrow between libraries points down: a file may include headers of its own library and
// of the libraries below it, never of one above it or beside it. And the links to the LAN's
// assets are made by the LAN alone.

#include "test_support.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

// Each library and the libraries directly below it that it builds on.
const std::map<std::string, std::set<std::string>> LAYERS = {
    {"ambertide_core", {}},
    {"ambertide_store", {"ambertide_core"}},
    {"ambertide_state", {"ambertide_store"}},
    {"ambertide_card_files", {"ambertide_core"}},
    {"ambertide_render", {"ambertide_card_files"}},
    {"ambertide_http", {"ambertide_core"}},
    {"ambertide_web_assets", {}},
    {"ambertide_resolume", {"ambertide_state", "ambertide_card_files"}},
    {"ambertide_resolume_sim", {}},
    {"ambertide_lan",
     {"ambertide_http", "ambertide_state", "ambertide_card_files", "ambertide_web_assets"}},
    {"ambertide_export", {"ambertide_card_files"}},
    {"ambertide_app",
     {"ambertide_resolume", "ambertide_render", "ambertide_lan", "ambertide_resolume_sim",
      "ambertide_export"}},
    {"ambertide_ui", {"ambertide_app"}},
    // The program itself, above its window.
    {"ambertide", {"ambertide_ui"}},
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string rather than an error, so to the checks it looks like a file with no includes and no
// links.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Follows the table downwards with a work list, so indirect layers count too: for ambertide_render
// the result is ambertide_card_files and, through it, ambertide_core. The starting library is not
// part of its own result, which is why violations() compares it separately.
std::set<std::string> below(const std::string& library) {
    std::set<std::string> reached;
    std::vector<std::string> pending{library};
    while (!pending.empty()) {
        std::string next = pending.back();
        pending.pop_back();
        auto found = LAYERS.find(next);
        // A name without a row in the table adds nothing below itself.
        if (found == LAYERS.end()) {
            continue;
        }
        for (const auto& lower : found->second) {
            // insert() reports true only for a name not seen before, so a library reached by two
            // routes is expanded once. ambertide_resolume reaches ambertide_core through both
            // ambertide_state and ambertide_card_files. The same test makes the loop end even if
            // the table held a cycle.
            if (reached.insert(lower).second) {
                pending.push_back(lower);
            }
        }
    }
    return reached;
}

// Which library each file of the tree belongs to: the library that compiles the source of the
// same name, else the folder's own library (ambertide_ plus the folder name, dashes as
// underscores).
class Libraries {
public:
    explicit Libraries(const fs::path& treeRoot) : root(treeRoot) {
        for (const char* top : {"src", "tools"}) {
            // directory_iterator throws on a missing folder, and the scratch trees of the tests
            // below have no tools folder.
            if (!fs::is_directory(root / top)) {
                continue;
            }
            // Only the direct children of src and tools are looked at for a CMakeLists.txt; a
            // source in a deeper folder is found through its path in that list.
            for (const auto& folder : fs::directory_iterator(root / top)) {
                const fs::path lists = folder.path() / "CMakeLists.txt";
                if (fs::exists(lists)) {
                    readLibraries(folder.path(), readText(lists));
                }
            }
        }
    }

    // A header is looked up under the .cpp of the same name, so src/core/config.hpp belongs to
    // whatever compiles src/core/config.cpp. The .cpp need not exist, since only the map is asked.
    // Without an entry the immediate parent folder decides: a file in src/web-assets gives
    // ambertide_web_assets.
    std::string owner(const fs::path& file) const {
        fs::path source = file;
        source.replace_extension(".cpp");
        // The keys were normalized when they were stored, so the path has to be normalized here as
        // well or equal files would not compare equal.
        if (auto found = sources.find(source.lexically_normal()); found != sources.end()) {
            return found->second;
        }
        std::string name = file.parent_path().filename().string();
        std::replace(name.begin(), name.end(), '-', '_');
        return "ambertide_" + name;
    }

    // The file an include names, searched as the include directories are: src/ and tools/.
    std::optional<fs::path> resolve(const std::string& include) const {
        // src is tried before tools, so a path present in both resolves to src. An include found
        // in neither gives nullopt, and violations() passes over it.
        for (const char* top : {"src", "tools"}) {
            fs::path candidate = root / top / include;
            if (fs::exists(candidate)) {
                return candidate.lexically_normal();
            }
        }
        return std::nullopt;
    }

private:
    // Maps each .cpp named in a CMake list to its library. The pattern takes the name and then
    // everything up to the first closing parenthesis, line breaks included, so lists spread over
    // several lines are read whole.
    void readLibraries(const fs::path& folder, const std::string& lists) {
        // Programs count as the layer they are in the table as; other tools keep their folder's.
        static const std::regex library(R"((?:add_library|add_executable)\(\s*([\w-]+)([^)]*)\))");
        static const std::regex source(R"([\w/.-]+\.cpp)");
        // Both iterators keep positions inside the strings they walk, so lists and the local copy
        // of the second group must outlive their loops. One default-constructed iterator marks the
        // end for both.
        for (std::sregex_iterator it(lists.begin(), lists.end(), library), end; it != end; ++it) {
            const std::string name = (*it)[1];
            const std::string list = (*it)[2];
            if (it->str().starts_with("add_executable") && !LAYERS.contains(name)) {
                continue;
            }
            for (std::sregex_iterator file(list.begin(), list.end(), source); file != end; ++file) {
                // Paths in a list are relative to the folder of its CMakeLists.txt. If two lists
                // name the same source, the one read last owns it.
                sources[(folder / file->str()).lexically_normal()] = name;
            }
        }
    }

    fs::path root;
    // Normalized path of a .cpp to the library that compiles it; filled by the constructor and
    // only read afterwards.
    std::map<fs::path, std::string> sources;
};

// One line per include that points up or sideways, or from a library the table lacks.
std::vector<std::string> violations(const fs::path& root) {
    const Libraries libraries(root);
    // Matches quoted includes only, with blanks allowed before and after the hash sign. Includes
    // in angle brackets never match, so system headers are left out from the start.
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    // Only files under src are checked as includers; files under tools matter here as possible
    // targets.
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() ||
            (file.extension() != ".cpp" && file.extension() != ".hpp")) {
            continue;
        }
        const std::string from = libraries.owner(file.lexically_normal());
        const std::string where = fs::relative(file, root).string();
        // Without a row there is no set of allowed libraries to compare with, so the file is
        // reported once and its includes are not examined.
        if (!LAYERS.contains(from)) {
            found.push_back(where + ": " + from + " is not in the layer table");
            continue;
        }
        const std::set<std::string> allowed = below(from);
        std::istringstream lines(readText(file));
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) {
                continue;
            }
            auto target = libraries.resolve(match[1]);
            if (!target) {
                continue;
            }
            const std::string to = libraries.owner(*target);
            // Own headers are allowed apart from the table. A file of ambertide_state may include
            // core/config.hpp because below() holds ambertide_core by way of ambertide_store.
            if (to != from && !allowed.contains(to)) {
                found.push_back(where + " includes " + match[1].str() + " of " + to +
                                ", which is not below " + from);
            }
        }
    }
    return found;
}

// The files of the source tree outside src/lan that spell out a link to a LAN asset.
std::vector<std::string> assetLinksOutsideTheLan(const fs::path& root) {
    // The search is over plain text in files of any type, so a link in a comment or a CMake list
    // counts too.
    static const std::string LINK = "/api/v1/assets/";
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const fs::path where = fs::relative(entry.path(), root);
        // Paths relative to the root start with src, so the second component is the entry directly
        // under it. Comparing that whole component keeps src/lanterns from passing as src/lan.
        if (entry.is_regular_file() && *std::next(where.begin()) != "lan" &&
            readText(entry.path()).find(LINK) != std::string::npos) {
            found.push_back(where.string());
        }
    }
    return found;
}

// Writes a file of a scratch source tree, with its folders.
std::function<void(const std::string&, const std::string&)> writerIn(const testing::TempDir& dir) {
    // The directory is captured by reference, so it must outlive the returned function.
    return [&dir](const std::string& path, const std::string& text) {
        fs::create_directories((dir.path() / path).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the checks read it.
        std::ofstream(dir.path() / path) << text;
    };
}

TEST(Layering, EveryIncludePointsDown) {
    // ADD_FAILURE does not stop the test, so one run lists all the violations.
    for (const auto& violation : violations(AMBERTIDE_SOURCE_DIR)) {
        ADD_FAILURE() << violation;
    }
}

// A small tree with one case of each kind: core to state points up, http to state points sideways,
// state to core points down and must stay silent, and extra has no row in the table.
TEST(Layering, TheCheckSeesIncludesThatPointUpOrSideways) {
    testing::TempDir dir;
    const auto write = writerIn(dir);
    write("src/core/CMakeLists.txt", "add_library(ambertide_core\n    config.cpp\n)\n");
    write("src/core/config.cpp",
          "#include \"core/config.hpp\"\n#include \"state/show_state.hpp\"\n");
    write("src/core/config.hpp", "#pragma once\n#include <string>\n");
    write("src/state/CMakeLists.txt", "add_library(ambertide_state show_state.cpp)\n");
    write("src/state/show_state.hpp", "#include \"core/config.hpp\"\n");
    write("src/state/show_state.cpp", "#include \"state/show_state.hpp\"\n");
    write("src/http/CMakeLists.txt", "add_library(ambertide_http http_server.cpp)\n");
    write("src/http/http_server.cpp", "  #  include \"state/show_state.hpp\"\n");
    write("src/extra/CMakeLists.txt", "add_library(ambertide_extra extra.cpp)\n");
    write("src/extra/extra.cpp", "\n");

    std::vector<std::string> found = violations(dir.path());
    // The order of directory iteration is unspecified, so the lines are sorted before the
    // comparison.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{
                         "src/core/config.cpp includes state/show_state.hpp of ambertide_state, "
                         "which is not below ambertide_core",
                         "src/extra/extra.cpp: ambertide_extra is not in the layer table",
                         "src/http/http_server.cpp includes state/show_state.hpp of "
                         "ambertide_state, which is not below ambertide_http",
                     }));
}

TEST(Layering, OnlyTheLanMakesAssetLinks) {
    for (const auto& file : assetLinksOutsideTheLan(AMBERTIDE_SOURCE_DIR)) {
        ADD_FAILURE() << file << " spells out a LAN asset link; src/lan makes them";
    }
}

TEST(Layering, TheAssetLinkCheckSeesLinksOutsideTheLan) {
    testing::TempDir dir;
    const auto write = writerIn(dir);
    write("src/lan/wire_json.cpp", "const char* CARDS = \"/api/v1/assets/cards/\";\n");
    write("src/ui/item_detail_view.cpp", "url.starts_with(\"/api/v1/assets/cards/\");\n");
    write("src/resolume/show_polling.cpp", "\"/api/v1/assets/resolume-clips/\" + id\n");
    write("src/app/app_coordinator.cpp", "\"/api/v1/deliveries\"\n");
    // Also shows that files other than C++ sources are searched.
    write("src/lanterns/CMakeLists.txt", "# /api/v1/assets/ in a folder that only starts alike\n");

    std::vector<std::string> found = assetLinksOutsideTheLan(dir.path());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"src/lanterns/CMakeLists.txt",
                                               "src/resolume/show_polling.cpp",
                                               "src/ui/item_detail_view.cpp"}));
}

} // namespace
} // namespace ambertide
