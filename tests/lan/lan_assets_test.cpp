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

void writeFile(const std::string& directory, const std::string& name, const std::string& bytes) {
    std::ofstream(directory + "/" + name, std::ios::binary) << bytes;
}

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
        EXPECT_EQ(answer.headerNames,
                  (std::vector<std::string>{"Content-Type", "Content-Length", "Connection"}))
            << c.target;
        EXPECT_EQ(answer.header("content-type"), c.type) << c.target;
    }
}

TEST_F(LanServerTest, NeverLooksOutsideTheAssetDirectories) {
    const std::string token = login();
    writeFile(dir.path().string(), "secret.png", "secret");
    writeFile(storage.cards, "..hidden.png", "dots");
    writeFile(storage.cards, "a\\b.png", "backslash");
    std::filesystem::create_directory(storage.cards + "/sub");
    writeFile(storage.cards + "/sub", "nested.png", "nested");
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
        EXPECT_EQ(answer.error(), "Not found") << target;
    }
}

TEST(LanAssetPaths, NamesContentTypesByTheLastExtension) {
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
    ResolumeSim sim;
    sim.start();
    ResolumeRestClient resolume([&] { return ResolumeTarget{sim.host(), sim.port()}; });
    onThumbnail([&](std::int64_t clipId) -> std::optional<std::pair<std::string, std::string>> {
        try {
            ClipThumbnail thumbnail = resolume.getClipThumbnail(clipId);
            return std::pair(std::move(thumbnail.body), std::move(thumbnail.contentType));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
    const std::string token = login();
    const std::int64_t clip = sim.clipId(1, 2);
    for (const std::string suffix : {"", "/thumbnail"}) {
        const Answer answer =
            call("GET", "/api/v1/assets/resolume-clips/" + std::to_string(clip) + suffix, token);
        ASSERT_EQ(answer.status, 200) << suffix;
        EXPECT_EQ(answer.headerNames[0], "Content-Type");
        EXPECT_EQ(answer.headerNames[1], "Cache-Control");
        EXPECT_EQ(answer.header("content-type"), "image/png");
        EXPECT_EQ(answer.header("cache-control"), "private, max-age=10");
        EXPECT_TRUE(answer.body.starts_with("\x89PNG")) << suffix;
    }
    const Answer unknown = call("GET", "/api/v1/assets/resolume-clips/-3", token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.error(), "Thumbnail unavailable");
    EXPECT_EQ(clipIds(), (std::vector<std::int64_t>{clip, clip, -3}));

    const Answer bad = call("GET", "/api/v1/assets/resolume-clips/12/preview", token);
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.error(), "Bad clip id");
    EXPECT_EQ(clipIds().size(), 3u) << "a bad id never reaches Resolume";

    sim.stop();
    EXPECT_EQ(call("GET", "/api/v1/assets/resolume-clips/" + std::to_string(clip), token).status,
              404);
}

TEST_F(LanServerTest, WaitingThumbnailLookupsLeaveOtherRequestsAnswered) {
    const auto gate = std::make_shared<testing::CallGate>();
    onThumbnail([gate](std::int64_t) -> std::optional<std::pair<std::string, std::string>> {
        gate->enter();
        return std::pair(std::string("png"), std::string("image/png"));
    });
    const auto release = testing::releaseAtEnd(gate);
    const std::string token = login();
    writeFile(storage.cards, "card.png", "card");
    std::vector<std::unique_ptr<LoopbackClient>> phones;
    for (int phone = 0; phone < 6; ++phone) {
        phones.push_back(std::make_unique<LoopbackClient>(port));
        phones.back()->send(testing::requestBytes(
            "GET", "/api/v1/assets/resolume-clips/" + std::to_string(phone), token));
    }
    EXPECT_TRUE(gate->waitForHeld(6));
    EXPECT_EQ(call("GET", "/api/v1/assets/cards/card.png", token).body, "card");
    EXPECT_EQ(loginWith(std::string(R"({"pin":")") + testing::STAFF_PIN + "\"}").status, 200);
    gate->release();
    for (auto& phone : phones) {
        EXPECT_EQ(testing::readAnswer(*phone).body, "png");
    }
}

TEST_F(LanServerTest, ThumbnailLookupsShareAFewThreadsAndEveryOneIsAnswered) {
    const auto gate = std::make_shared<testing::CallGate>();
    const auto inFlight = std::make_shared<std::atomic<int>>(0);
    const auto most = std::make_shared<std::atomic<int>>(0);
    onThumbnail([gate, inFlight, most](std::int64_t) {
        const int now = ++*inFlight;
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
    for (int phone = 0; phone < 40; ++phone) {
        phones.push_back(std::make_unique<LoopbackClient>(port));
        phones.back()->send(testing::requestBytes(
            "GET", "/api/v1/assets/resolume-clips/" + std::to_string(phone % 5), token));
    }
    EXPECT_TRUE(gate->waitForHeld(8));
    gate->release();
    for (auto& phone : phones) {
        EXPECT_EQ(testing::readAnswer(*phone).body, "png");
    }
    EXPECT_EQ(clipIds().size(), 40u);
    EXPECT_LE(most->load(), 8);
}

} // namespace
} // namespace ambertide
