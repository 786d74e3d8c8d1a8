/*
 * Compares the table of web files the program serves with the web folder on disk and with the
 * references inside the files themselves. The first test walks the folder, looks each file up by
 * its URL, checks bytes and type, then compares the two sets of paths so that neither side has
 * extras. The others check that lookup takes exact paths only and that what the page links to or a
 * script imports can be found.
 */
#include "web/web_assets.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, which the exact comparison needs. A file that
// can't be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The URL path each file of web/ is served at.
std::string urlPath(const fs::path& relative) {
    // Only the top index.html becomes "/"; a file app/main.js becomes "/app/main.js", with forward
    // slashes on every platform.
    return relative == "index.html" ? "/" : "/" + relative.generic_string();
}

TEST(WebAssets, EveryFileOfTheAppIsServedWithItsBytesAndType) {
    const std::vector<std::pair<std::string, std::string>> TYPES = {
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".svg", "image/svg+xml"},
    };
    std::set<std::string> onDisk;
    for (const auto& entry : fs::recursive_directory_iterator(WEB_DIR)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        auto relative = fs::relative(entry.path(), WEB_DIR);
        auto path = urlPath(relative);
        onDisk.insert(path);
        const WebAsset* asset = findWebAsset(path);
        ASSERT_NE(asset, nullptr) << path;
        EXPECT_EQ(asset->bytes, readFile(entry.path())) << path;
        // A file with an extension missing from TYPES keeps "none" and so fails the type check
        // until its type is listed.
        std::string expected = "none";
        for (const auto& [extension, type] : TYPES) {
            if (entry.path().extension() == extension) {
                expected = type;
            }
        }
        EXPECT_EQ(asset->contentType, expected) << path;
    }
    std::set<std::string> served;
    for (const auto& asset : webAssets()) {
        served.insert(std::string(asset.path));
    }
    // The loop above proves that each file on disk is served; this equality also catches a served
    // path with no file behind it.
    EXPECT_EQ(served, onDisk);
}

TEST(WebAssets, OnlyExactPathsAreFound) {
    const char* MISSES[] = {
        "",
        "/index.html",
        "/app",
        "/app/",
        "/app/../index.html",
        "/APP/main.js",
        "/app/main.js/",
        "/app/main.js?v=1",
        "//app/main.js",
        "/app/missing.js",
        "/api/v1/auth",
    };
    for (const char* path : MISSES) {
        EXPECT_EQ(findWebAsset(path), nullptr) << path;
    }
    // Without these two hits, the misses above would also pass if lookup found nothing at all.
    ASSERT_NE(findWebAsset("/"), nullptr);
    ASSERT_NE(findWebAsset("/app/main.js"), nullptr);
}

// A file the page or a module names must be one the program serves, or the app breaks.
TEST(WebAssets, EveryReferencedFileIsServed) {
    const std::regex PAGE_LINK(R"re((?:src|href)="([^"]+)")re");
    // Captures the part after "./" in single-quoted imports: from './main.js' gives main.js.
    // Imports written another way aren't checked.
    const std::regex MODULE_IMPORT(R"re(from '\./([^']+)')re");
    std::string page(findWebAsset("/")->bytes);
    int links = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), PAGE_LINK), end; it != end; ++it) {
        EXPECT_NE(findWebAsset((*it)[1].str()), nullptr) << (*it)[1].str();
        ++links;
    }
    // Guards against a pattern that no longer matches the page, which would let the loop pass
    // without checking a thing.
    EXPECT_GT(links, 0);
    for (const auto& asset : webAssets()) {
        if (!asset.path.ends_with(".js")) {
            continue;
        }
        // The regex iterators point into this copy, so it has to outlive the inner loop.
        std::string code(asset.bytes);
        for (std::sregex_iterator it(code.begin(), code.end(), MODULE_IMPORT), end; it != end;
             ++it) {
            EXPECT_NE(findWebAsset("/app/" + (*it)[1].str()), nullptr)
                << asset.path << " imports " << (*it)[1].str();
        }
    }
}

} // namespace
} // namespace ambertide
