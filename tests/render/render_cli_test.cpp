/*
 * Runs the built command-line tool as a separate process and judges it as a script would: by exit
 * code, standard output and standard error. Successful runs must print JSON that agrees with the
 * files found in the temporary directory, for card rendering as well as for photo intake. Failing
 * runs must explain themselves on standard error, print nothing on standard output and leave no
 * files behind.
 */
#include "fixtures.hpp"
#include "render/card_renderer.hpp"
#include "render_test_support.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

// The three things a caller of the tool can observe from one run.
struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

class RenderCli : public testing::TempDirTest {
protected:
    // Starts the tool, waits up to two minutes and then collects its output. QProcess takes in
    // both streams while it waits, so a long output can't block the tool on a full pipe.
    CliResult run(const QStringList& arguments) {
        QProcess process;
        // Root shells and CI often have no session runtime directory.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removed even where it is set, so every machine tests the same situation. The tool still
        // has to keep standard error empty on success, as the first test demands.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(environment);
        // The path of the tool comes in as a macro at build time and must be a string literal for
        // QStringLiteral.
        process.start(QStringLiteral(AMBERTIDE_RENDER_CLI), arguments);
        process.waitForFinished(120000);
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }
    // Builds an absolute path below the temporary directory, so the tool's own working directory
    // doesn't matter.
    QString path(const std::string& name) const {
        return QString::fromStdString((workDir / name).string());
    }
};

TEST_F(RenderCli, RendersASetAndPrintsItsPaths) {
    // Stored as 300 x 200 with orientation 6, so the photo is 200 x 300 once upright.
    testing::writeAll(workDir / "photo.jpg",
                      fixtures::jpegWithOrientation(fixtures::photoLike(300, 200), 6));
    const auto result =
        run({QStringLiteral("--out"), path("cards"), QStringLiteral("--photo"), path("photo.jpg"),
             QStringLiteral("--layout"), QStringLiteral("side"), QStringLiteral("--wall"),
             QStringLiteral("1920x1080"), QStringLiteral("--outline"), QStringLiteral("shadow"),
             QStringLiteral("--color"), QStringLiteral("#ffcc00"), QStringLiteral("Hello there")});
    // Stops here on failure, with the tool's message, since parsing an empty output would only
    // hide the cause.
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto json = nlohmann::json::parse(result.out);
    // The exact set of keys is the tool's contract with its callers: an extra one fails as much as
    // a missing one. Their order is left open.
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_THAT(keys, ::testing::UnorderedElementsAre("key", "wall", "screen", "wallThumb",
                                                      "screenThumb", "wallLetterHeight"));
    // The same card described in-process, to get the letter height the tool ought to print. The
    // photo has its upright size here, so a tool that ignored the orientation could give a
    // different height.
    CardRenderInput input;
    input.message = "Hello there";
    input.photo = CardPhoto{"photo.jpg", 200, 300};
    input.wallWidth = 1920;
    input.wallHeight = 1080;
    EXPECT_EQ(json["wallLetterHeight"], CardRenderer::wallLetterHeight(input));
    EXPECT_GT(json["wallLetterHeight"], 0);
    const std::string key = json["key"];
    // The key printed in the JSON is also the middle part of the file name.
    EXPECT_EQ(json["wall"], (workDir / "cards" / ("card-" + key + "-wall.png")).string());
    for (const char* name : {"wall", "screen", "wallThumb", "screenThumb"}) {
        EXPECT_TRUE(fs::path(json[name].template get<std::string>()).is_absolute());
        EXPECT_TRUE(fs::exists(json[name].template get<std::string>())) << name;
    }
    // The wall picture has exactly the pixels asked for with --wall.
    EXPECT_EQ(QImage(QString::fromStdString(json["wall"].get<std::string>())).size(),
              QSize(1920, 1080));
}

TEST_F(RenderCli, TakesJoinedValuesAndTellsItsVersion) {
    // Options also take their value after "=", in the same argument.
    const auto cards = run({QStringLiteral("--out=") + path("joined"),
                            QStringLiteral("--wall=1000x500"), QStringLiteral("Hi")});
    ASSERT_EQ(cards.code, 0) << cards.err;
    const std::string wall = nlohmann::json::parse(cards.out)["wall"];
    EXPECT_TRUE(wall.starts_with((workDir / "joined").string())) << wall;
    EXPECT_EQ(QImage(QString::fromStdString(wall)).size(), QSize(1000, 500));
    const auto version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0);
    // The two literals are joined by the compiler, so the version macro must be a string too. The
    // line ends with a newline and nothing else is printed.
    EXPECT_EQ(version.out, "ambertide-render " AMBERTIDE_VERSION "\n");
}

TEST_F(RenderCli, IntakePrintsTheProcessedUpload) {
    // The space in the name matters: it has to be kept in originalFilename and turned into "_" in
    // the stored names.
    testing::writeAll(workDir / "IMG 1.jpg",
                      fixtures::jpegWithOrientation(fixtures::photoLike(400, 300), 6));
    const auto result =
        run({QStringLiteral("--intake"), path("IMG 1.jpg"), QStringLiteral("--out"), path("data")});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["originalFilename"], "IMG 1.jpg");
    // No type is given on the command line, so the tool has to find it out by itself.
    EXPECT_EQ(json["mimeType"], "image/jpeg");
    // The upright size, with the stored 400 x 300 turned by orientation 6.
    EXPECT_EQ(json["width"], 300);
    EXPECT_EQ(json["height"], 400);
    EXPECT_EQ(json["sizeBytes"], fs::file_size(workDir / "IMG 1.jpg"));
    // Only the start of the path is known, because part of a random id follows the dash.
    EXPECT_THAT(json["localDisplayPath"].get<std::string>(),
                ::testing::StartsWith((workDir / "data" / "processed" / "IMG_1-").string()));
    EXPECT_TRUE(fs::exists(json["localThumbnailPath"].get<std::string>()));
    EXPECT_TRUE(fs::exists(json["localOriginalPath"].get<std::string>()));
    // Pins the number of fields, so one added to or dropped from the output is noticed here.
    EXPECT_EQ(json.size(), 10u);
}

TEST_F(RenderCli, BadInputFailsWithAMessage) {
    testing::writeAll(workDir / "text.jpg", "not a photo");
    const std::string photo = fixtures::jpegWithOrientation(fixtures::photoLike(800, 600), 0);
    // The first third of a proper JPEG: it begins like a photo but its picture data breaks off. It
    // must be refused and not rendered with a part missing.
    testing::writeAll(workDir / "cut.jpg", photo.substr(0, photo.size() / 3));
    // Arguments, and a part of the message that must appear. Photos that can't be used come first,
    // then bad option values, an unknown option and missing required arguments.
    const std::pair<QStringList, std::string> cases[] = {
        {{QStringLiteral("--out"), path("c"), QStringLiteral("--photo"), path("text.jpg"),
          QStringLiteral("Hi")},
         "That file isn't a readable image"},
        {{QStringLiteral("--out"), path("c"), QStringLiteral("--photo"), path("missing.jpg"),
          QStringLiteral("Hi")},
         "Could not read"},
        {{QStringLiteral("--intake"), path("text.jpg"), QStringLiteral("--out"), path("d")},
         "That file isn't a readable image"},
        {{QStringLiteral("--intake"), path("cut.jpg"), QStringLiteral("--out"), path("d")},
         "That file isn't a readable image"},
        {{QStringLiteral("--out"), path("c"), QStringLiteral("--photo"), path("cut.jpg"),
          QStringLiteral("Hi")},
         "That file isn't a readable image"},
        {{QStringLiteral("--out"), path("c"), QStringLiteral("--layout"),
          QStringLiteral("diagonal"), QStringLiteral("Hi")},
         "bad value for --layout"},
        {{QStringLiteral("--out"), path("c"), QStringLiteral("--wall"), QStringLiteral("0x909"),
          QStringLiteral("Hi")},
         "--wall must be"},
        {{QStringLiteral("--out"), path("c"), QStringLiteral("--color"), QStringLiteral("red"),
          QStringLiteral("Hi")},
         "--color must be #RRGGBB"},
        {{QStringLiteral("--out"), path("c"), QStringLiteral("--frobnicate"), QStringLiteral("x"),
          QStringLiteral("Hi")},
         "unknown option"},
        {{QStringLiteral("Hi")}, "--out DIR is required"},
        {{QStringLiteral("--out"), path("c")}, "give the message"},
    };
    for (const auto& [arguments, message] : cases) {
        const auto result = run(arguments);
        EXPECT_NE(result.code, 0) << arguments.join(QLatin1Char(' ')).toStdString();
        // Only a part is compared, which leaves room for a prefix or for details such as the path.
        EXPECT_THAT(result.err, ::testing::HasSubstr(message));
        // Nothing on standard output, so a caller can't mistake a failed run for a result.
        EXPECT_TRUE(result.out.empty());
    }
    // The card directory may have been created before the failure but must hold nothing. A
    // rejected intake must not even create its directory.
    EXPECT_FALSE(fs::exists(workDir / "c") && !fs::is_empty(workDir / "c"));
    EXPECT_FALSE(fs::exists(workDir / "d"));
}

} // namespace
} // namespace ambertide
