/*
 * Drives a running LAN server over loopback HTTP and checks how it serves card and thumbnail
 * files, and how it passes clip thumbnail requests on to a lookup. Files are put straight into the
 * storage folders and then fetched with a token from a login. Two helper functions, one for
 * content types and one for clip ids, are also called directly with tables of paths. For the
 * lookups the tests install a handler through the fixture, which records the ids asked for. Where
 * timing matters the handler waits at a shared gate, so a test can look at the server while the
 * lookups are held.
 */
#include "lan/asset_paths.hpp"
#include "lan_test_support.hpp"
#include "resolume-sim/resolume_sim.hpp"
#include "resolume/resolume_rest_client.hpp"

#include <condition_variable>

namespace ambertide {
namespace {

using testing::Answer;
using testing::LanServerTest;
using testing::LoopbackClient;

// The stream is a temporary, so it is closed at the end of the statement and the bytes are on disk
// before the next request is sent. Binary mode keeps them exactly as given. The folder must exist
// already, because opening a file for writing does not create one.
void writeFile(const std::string& directory, const std::string& name, const std::string& bytes) {
    std::ofstream(directory + "/" + name, std::ios::binary) << bytes;
}

// The type follows the last extension, whatever its case, and not the content: the bodies here are
// plain words, yet a .png name is answered as image/png.
TEST_F(LanServerTest, ServesCardsAndThumbnailsByTheirExtension) {
    const std::string token = login();
    writeFile(storage.cards, "card-0123456789abcdef-wall.png", "wall card");
    writeFile(storage.cards, "SHOUT.PNG", "upper case");
    writeFile(storage.cards, "noext", "plain");
    writeFile(storage.cards, "trailing.", "dot");
    writeFile(storage.cards, "archive.png.gz", "zipped");
    writeFile(storage.thumbnails, "photo-thumb.JPG", "thumb");
    writeFile(storage.thumbnails, "b.jpeg", "jpeg");
    writeFile(storage.thumbnails, "c.WebP", "webp");
    struct Case {
        std::string target;
        std::string type;
        std::string body;
    };
    // archive.png.gz counts as gz and not as png, and a name ending in a dot has an empty
    // extension, so both fall back to application/octet-stream. With noext?v=2 the query has to be
    // cut off before the file is looked up, since no file has that name.
    const Case cases[] = {
        {"/api/v1/assets/cards/card-0123456789abcdef-wall.png", "image/png", "wall card"},
        {"/api/v1/assets/cards/SHOUT.PNG", "image/png", "upper case"},
        {"/api/v1/assets/cards/noext", "application/octet-stream", "plain"},
        {"/api/v1/assets/cards/trailing.", "application/octet-stream", "dot"},
        {"/api/v1/assets/cards/archive.png.gz", "application/octet-stream", "zipped"},
        {"/api/v1/assets/cards/noext?v=2", "application/octet-stream", "plain"},
        {"/api/v1/assets/thumbnails/photo-thumb.JPG", "image/jpeg", "thumb"},
        {"/api/v1/assets/thumbnails/b.jpeg", "image/jpeg", "jpeg"},
        {"/api/v1/assets/thumbnails/c.WebP", "image/webp", "webp"},
    };
    for (const Case& c : cases) {
        const Answer answer = call("GET", c.target, token);
        EXPECT_EQ(answer.status, 200) << c.target;
        EXPECT_EQ(answer.body, c.body) << c.target;
        // Compares the whole list, so an extra header or another order fails too. Unlike clip
        // thumbnails, these files carry no Cache-Control.
        EXPECT_EQ(answer.headerNames,
                  (std::vector<std::string>{"Content-Type", "Content-Length", "Connection"}))
            << c.target;
        EXPECT_EQ(answer.header("content-type"), c.type) << c.target;
    }
}

// Several of these names do exist on disk, such as ..hidden.png, a\b.png and sub/nested.png, so
// their 404 comes from the name being refused and not from a missing file.
TEST_F(LanServerTest, NeverLooksOutsideTheAssetDirectories) {
    const std::string token = login();
    writeFile(dir.path().string(), "secret.png", "secret");
    writeFile(storage.cards, "..hidden.png", "dots");
    writeFile(storage.cards, "a\\b.png", "backslash");
    std::filesystem::create_directory(storage.cards + "/sub");
    writeFile(storage.cards + "/sub", "nested.png", "nested");
    // Covers plain and percent-encoded parent steps, a backslash, a subfolder and a file in it, an
    // empty name and a doubled slash. Any name holding two dots is refused, even ..hidden.png,
    // which would stay inside the folder.
    const std::string targets[] = {
        "/api/v1/assets/cards/../secret.png",
        "/api/v1/assets/cards/..%2fsecret.png",
        "/api/v1/assets/cards/%2e%2e%2fsecret.png",
        "/api/v1/assets/cards/..hidden.png",
        "/api/v1/assets/cards/a\\b.png",
        "/api/v1/assets/cards/sub/nested.png",
        "/api/v1/assets/cards/sub",
        "/api/v1/assets/cards/",
        "/api/v1/assets/cards/.",
        "/api/v1/assets/thumbnails/../cards/..hidden.png",
        "/api/v1/assets/thumbnails//secret.png",
    };
    for (const std::string& target : targets) {
        const Answer answer = call("GET", target, token);
        EXPECT_EQ(answer.status, 404) << target;
        // The text is the same for every target, so an answer does not tell a refused name from
        // one that is not there.
        EXPECT_EQ(answer.error(), "Not found") << target;
    }
}

// A link placed in the cards or thumbnails folder could point anywhere: it is never followed,
// while the file it names is served under its own name.
TEST_F(LanServerTest, NeverFollowsALinkInTheAssetDirectories) {
    const std::string token = login();
    writeFile(dir.path().string(), "secret.png", "secret");
    writeFile(storage.cards, "real.png", "real");
    struct Case {
        std::string folder;
        std::string route;
        std::string linkTo;
    };
    // The second link points to a file in the same folder that may be served, which shows that
    // being a link is enough for a refusal, wherever it leads.
    const Case cases[] = {
        {storage.cards, "/api/v1/assets/cards/", dir.path().string() + "/secret.png"},
        {storage.cards, "/api/v1/assets/cards/", storage.cards + "/real.png"},
        {storage.thumbnails, "/api/v1/assets/thumbnails/", dir.path().string() + "/secret.png"},
        {storage.thumbnails, "/api/v1/assets/thumbnails/", "/etc/hostname"},
    };
    // Numbers the links link0.png to link3.png. Two cases share each folder, and create_symlink
    // throws when the name is already taken.
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "link" + std::to_string(n++) + ".png";
        std::filesystem::create_symlink(c.linkTo, c.folder + "/" + name);
        const Answer answer = call("GET", c.route + name, token);
        EXPECT_EQ(answer.status, 404) << c.linkTo;
        EXPECT_EQ(answer.error(), "Not found") << c.linkTo;
    }
    EXPECT_EQ(call("GET", "/api/v1/assets/cards/real.png", token).body, "real");
}

TEST(LanAssetPaths, NamesContentTypesByTheLastExtension) {
    // Only a dot in the last path segment starts an extension: dir.png/file has none, and neither
    // has the bare word png. Types outside the three image formats, gif among them, get the
    // general binary type.
    const std::pair<std::string, std::string> cases[] = {
        {"a.png", "image/png"},
        {"A.PnG", "image/png"},
        {"a.jpg", "image/jpeg"},
        {"a.JPEG", "image/jpeg"},
        {"a.webp", "image/webp"},
        {"a.gif", "application/octet-stream"},
        {"png", "application/octet-stream"},
        {"dir.png/file", "application/octet-stream"},
        {"dir/file.png", "image/png"},
        {"", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(mimeType(path), type) << path;
    }
}

TEST(LanAssetPaths, ReadsClipIdsFromThumbnailPaths) {
    // Empty segments are skipped, so //12//thumbnail/ still gives 12, and after the id only a
    // single "thumbnail" may follow. One sign is allowed, but +-3 or a sign without digits is not.
    // The number must fit 64 signed bits: 9223372036854775807 is the largest taken and one more
    // gives no id. Percent escapes are not decoded, so %31 is no number.
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"/api/v1/assets/resolume-clips/12", 12},
        {"/api/v1/assets/resolume-clips/12/thumbnail", 12},
        {"/api/v1/assets/resolume-clips/12/", 12},
        {"/api/v1/assets/resolume-clips//12//thumbnail/", 12},
        {"/api/v1/assets/resolume-clips/-3", -3},
        {"/api/v1/assets/resolume-clips/+7", 7},
        {"/api/v1/assets/resolume-clips/9223372036854775807", INT64_MAX},
        {"/api/v1/assets/resolume-clips/9223372036854775808", std::nullopt},
        {"/api/v1/assets/resolume-clips/12/preview", std::nullopt},
        {"/api/v1/assets/resolume-clips/12/thumbnail/big", std::nullopt},
        {"/api/v1/assets/resolume-clips/twelve", std::nullopt},
        {"/api/v1/assets/resolume-clips/12a", std::nullopt},
        {"/api/v1/assets/resolume-clips/1.5", std::nullopt},
        {"/api/v1/assets/resolume-clips/+-3", std::nullopt},
        {"/api/v1/assets/resolume-clips/+", std::nullopt},
        {"/api/v1/assets/resolume-clips/-", std::nullopt},
        {"/api/v1/assets/resolume-clips/", std::nullopt},
        {"/api/v1/assets/resolume-clips/%31", std::nullopt},
    };
    for (const auto& [path, id] : cases) {
        EXPECT_EQ(clipIdFromPath(path), id) << path;
    }
}

TEST_F(LanServerTest, FetchesClipThumbnailsThroughTheResolumeClient) {
    // Owned by the lookup the fixture keeps with the server, which outlives this test's body.
    const auto sim = std::make_shared<ResolumeSim>();
    sim->start();
    // The client asks this function for the host and port. The shared pointer is captured by
    // value, so the simulator lives as long as the client does.
    const auto resolume = std::make_shared<ResolumeRestClient>([sim] {
        return ResolumeTarget{sim->host(), sim->port()};
    });
    onThumbnail(
        [resolume](std::int64_t clipId) -> std::optional<std::pair<std::string, std::string>> {
            // The client reports a failure by throwing. It is turned into an empty result here,
            // which the server answers with a 404 instead of an image.
            try {
                ClipThumbnail thumbnail = resolume->getClipThumbnail(clipId);
                return std::pair(std::move(thumbnail.body), std::move(thumbnail.contentType));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    const std::string token = login();
    const std::int64_t clip = sim->clipId(1, 2);
    // Both forms of the path, with and without /thumbnail, must lead to the same clip.
    for (const std::string suffix : {"", "/thumbnail"}) {
        const Answer answer =
            call("GET", "/api/v1/assets/resolume-clips/" + std::to_string(clip) + suffix, token);
        // Has to stop the test on failure, because the next lines read the first two header names
        // by index.
        ASSERT_EQ(answer.status, 200) << suffix;
        EXPECT_EQ(answer.headerNames[0], "Content-Type");
        EXPECT_EQ(answer.headerNames[1], "Cache-Control");
        EXPECT_EQ(answer.header("content-type"), "image/png");
        EXPECT_EQ(answer.header("cache-control"), "private, max-age=10");
        // The hex escape ends at the P, which is no hex digit, so this compares the first four
        // bytes of a PNG file.
        EXPECT_TRUE(answer.body.starts_with("\x89PNG")) << suffix;
    }
    // A negative id is well formed, so it does reach the lookup and fails there with a 404. The
    // malformed path below is refused with a 400 before any lookup.
    const Answer unknown = call("GET", "/api/v1/assets/resolume-clips/-3", token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.error(), "Thumbnail unavailable");
    // The fixture's list keeps the ids in the order they were asked: once for each path form, then
    // the unknown one.
    EXPECT_EQ(clipIds(), (std::vector<std::int64_t>{clip, clip, -3}));

    const Answer bad = call("GET", "/api/v1/assets/resolume-clips/12/preview", token);
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.error(), "Bad clip id");
    EXPECT_EQ(clipIds().size(), 3u) << "a bad id never reaches Resolume";

    sim->stop();
    // The clip that was served a moment ago is now a 404, so the server neither repeats the
    // earlier image nor fails in another way when Resolume is gone.
    EXPECT_EQ(call("GET", "/api/v1/assets/resolume-clips/" + std::to_string(clip), token).status,
              404);
}

// Six lookups are held at the gate at once, each on a connection of its own, while an asset fetch
// and a login are made on the side.
TEST_F(LanServerTest, WaitingThumbnailLookupsLeaveOtherRequestsAnswered) {
    const auto gate = std::make_shared<testing::CallGate>();
    onThumbnail([gate](std::int64_t) -> std::optional<std::pair<std::string, std::string>> {
        gate->enter();
        return std::pair(std::string("png"), std::string("image/png"));
    });
    // Kept until the end of the body, so the held lookups are let go even when a check above the
    // explicit release ends the test early.
    const auto release = testing::releaseAtEnd(gate);
    const std::string token = login();
    writeFile(storage.cards, "card.png", "card");
    std::vector<std::unique_ptr<LoopbackClient>> phones;
    for (int phone = 0; phone < 6; ++phone) {
        phones.push_back(std::make_unique<LoopbackClient>(port));
        phones.back()->send(testing::requestBytes(
            "GET", "/api/v1/assets/resolume-clips/" + std::to_string(phone), token));
    }
    // The side requests prove something only once all six lookups are inside the handler, so this
    // wait must come before them.
    EXPECT_TRUE(gate->waitForHeld(6));
    EXPECT_EQ(call("GET", "/api/v1/assets/cards/card.png", token).body, "card");
    EXPECT_EQ(loginWith(std::string(R"({"pin":")") + testing::STAFF_PIN + "\"}").status, 200);
    gate->release();
    for (auto& phone : phones) {
        EXPECT_EQ(testing::readAnswer(*phone).body, "png");
    }
}

// Answers on one connection keep the order of its requests when the first is answered on a task
// of its own, held here in the show: a delivery, or a clip thumbnail waiting for Resolume. The
// lookup pipelined behind it is answered at once.
TEST_F(LanServerTest, AnswersOfPipelinedRequestsKeepTheirOrder) {
    const std::string token = login();
    const std::string delivery = testing::requestBytes(
        "POST", "/api/v1/deliveries", token,
        testing::formBody({{"message", "", "hi", ""},
                           {"photo", "image/jpeg", std::string(100000, 'j'), "a.jpg"}}),
        testing::formHeader());
    const std::string heldLookup =
        testing::requestBytes("GET", "/api/v1/assets/resolume-clips/1", token);
    const std::string quickLookup =
        testing::requestBytes("GET", "/api/v1/assets/resolume-clips/2", token);
    struct Case {
        const char* name;
        std::string first;
        int firstStatus;
    };
    for (const Case& c :
         {Case{"a delivery", delivery, 202}, Case{"a clip thumbnail", heldLookup, 200}}) {
        SCOPED_TRACE(c.name);
        // A new gate for each case, since the one of the case before has been released. The
        // handlers hold it by shared pointer because the fixture keeps them beyond this round of
        // the loop.
        const auto gate = std::make_shared<testing::CallGate>();
        const auto release = testing::releaseAtEnd(gate);
        onDelivery([gate](const DeliveryRequest&) {
            gate->enter();
            return DeliveryResult{"item-1"};
        });
        onThumbnail(
            [gate](std::int64_t clipId) -> std::optional<std::pair<std::string, std::string>> {
                if (clipId == 1) {
                    gate->enter();
                }
                return std::pair("clip " + std::to_string(clipId), std::string("image/png"));
            });
        // The list of ids grows across cases. The delivery case leaves one 2 in it, so the
        // thumbnail case starts with asked at 1 and searches only what comes after that.
        const std::size_t asked = clipIds().size();
        LoopbackClient client(port);
        // One send carries both requests, so the second is already at the server while the first
        // is held.
        client.send(c.first + quickLookup);
        ASSERT_TRUE(gate->waitForHeld(1));
        // Both lookups run on tasks of their own: either may be asked first.
        ASSERT_TRUE(testing::waitFor([&] {
            const auto ids = clipIds();
            return std::find(ids.begin() + static_cast<std::ptrdiff_t>(asked), ids.end(), 2) !=
                   ids.end();
        }));
        // Released only after clip 2 has been asked for while the first request was still held. If
        // answers went out as they became ready, the quick one could then arrive first and the
        // status or body checks below would fail.
        gate->release();
        const Answer first = testing::readAnswer(client);
        const Answer second = testing::readAnswer(client);
        EXPECT_EQ(first.status, c.firstStatus);
        EXPECT_EQ(second.status, 200);
        EXPECT_EQ(second.body, "clip 2");
    }
}

TEST_F(LanServerTest, ThumbnailLookupsShareAFewThreadsAndEveryOneIsAnswered) {
    const auto gate = std::make_shared<testing::CallGate>();
    const auto inFlight = std::make_shared<std::atomic<int>>(0);
    const auto most = std::make_shared<std::atomic<int>>(0);
    onThumbnail([gate, inFlight, most](std::int64_t) {
        const int now = ++*inFlight;
        // Raises the highest count seen without a lock. When another thread changes the value
        // first, the failed exchange loads the new value into seen and the loop tests again: with
        // now at 3 and seen at 2, a stored 5 makes seen 5 and the loop ends without lowering it.
        for (int seen = *most; now > seen && !most->compare_exchange_weak(seen, now);) {
        }
        gate->enter();
        --*inFlight;
        return std::optional(std::pair(std::string("png"), std::string("image/png")));
    });
    const auto release = testing::releaseAtEnd(gate);
    const std::string token = login();
    // A slow Resolume and many phones asking at once.
    std::vector<std::unique_ptr<LoopbackClient>> phones;
    // Forty requests for only five clips, ids 0 to 4, so each id is asked for by eight phones.
    for (int phone = 0; phone < 40; ++phone) {
        phones.push_back(std::make_unique<LoopbackClient>(port));
        phones.back()->send(testing::requestBytes(
            "GET", "/api/v1/assets/resolume-clips/" + std::to_string(phone % 5), token));
    }
    // Eight lookups are held at the same time, which shows that the sharing of threads still lets
    // that many run side by side.
    EXPECT_TRUE(gate->waitForHeld(8));
    gate->release();
    for (auto& phone : phones) {
        EXPECT_EQ(testing::readAnswer(*phone).body, "png");
    }
    // Forty lookups for forty requests: those for the same clip are not merged, and those that had
    // to wait are not dropped.
    EXPECT_EQ(clipIds().size(), 40u);
    EXPECT_LE(most->load(), 8);
}

} // namespace
} // namespace ambertide
