// The built program, killed outright in the middle of its work (rendering, pre-staging, clearing
// or sending), always leaves a show it can go on from: every item in a state some action leaves,
// no card file cut short in use, and an intact database.

#include "core/ids.hpp"
#include "http_answer.hpp"
#include "program.hpp"
#include "render/card_files.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"
#include "test_support.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sqlite3.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::LoopbackClient;
using testing::Program;
using testing::requestBytes;
using testing::waitFor;

constexpr auto WORK = std::chrono::seconds(120);

// A PNG file that was written to its end: the signature first and the IEND chunk last.
bool completePng(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    static const std::string end("IEND\xae\x42\x60\x82", 8);
    return bytes.starts_with(signature) && bytes.ends_with(end);
}

std::string integrityCheck(const std::string& dbPath) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    std::string result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return result;
}

// Item id to (status, card key) as the database holds them now, read without writing.
std::map<std::string, std::pair<std::string, std::string>> itemRows(const std::string& dbPath) {
    std::map<std::string, std::pair<std::string, std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, status, coalesce(card_key, '') FROM queue_items", -1,
                           &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto text = [&](int column) {
                return std::string(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
            };
            rows[text(0)] = {text(1), text(2)};
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return rows;
}

std::size_t cardFileCount(const fs::path& cardsDir) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(cardsDir)) {
        count += isCardFileName(entry.path().filename().string()) ? 1 : 0;
    }
    return count;
}

class CrashConsistency : public ::testing::Test {
protected:
    CrashConsistency() : layout(Storage::makeDirectories(dir.file("show"))) {
        SQLiteStore store(layout.dbPath);
        for (const char* message : {"FIRST", "SECOND", "THIRD", "FOURTH"}) {
            waiting.push_back(
                store.createQueueItem("T", message, std::nullopt, CardLayout::Auto).id);
        }
        // Live when the program last stopped, and long expired since: cleared at start-up.
        live = store.createQueueItem("T", "WAS LIVE", std::nullopt, CardLayout::Auto).id;
        store.markQueueItemLive(live, 0, 13, 13, "2001-01-01T00:00:00.000Z");
        store.close();
    }

    Program run() {
        return Program({"--headless", "--demo", "--data-dir", dir.file("show")},
                       {"AMBERTIDE_LAN_PORT=" + std::to_string(lanPort)});
    }
    // 0: any free port.
    std::uint16_t lanPort = 0;

    // Every item can still be acted on, and every card the store names is whole or absent. An
    // item that was sent may also have gone live, and expired since.
    void expectContinuable(const std::set<std::string>& sent = {}) {
        SQLiteStore store(layout.dbPath);
        for (const auto& id : waiting) {
            auto item = store.getQueueItem(id);
            ASSERT_TRUE(item);
            const bool wentLive = sent.contains(id) && (item->status == QueueItemStatus::Live ||
                                                        item->status == QueueItemStatus::Expired);
            EXPECT_TRUE(item->status == QueueItemStatus::Queued ||
                        item->status == QueueItemStatus::Failed || wentLive)
                << toText(item->status);
            if (auto paths = store.getCardPaths(id)) {
                for (const auto& path : {paths->wall, paths->screen}) {
                    EXPECT_TRUE(!fs::exists(path) || completePng(path)) << path;
                }
            }
        }
        auto wasLive = store.getQueueItem(live);
        EXPECT_TRUE(wasLive->status == QueueItemStatus::Live ||
                    wasLive->status == QueueItemStatus::Expired)
            << toText(wasLive->status);
        store.close();
        EXPECT_EQ(integrityCheck(layout.dbPath), "ok");
    }

    testing::TempDir dir;
    StorageLayout layout;
    std::vector<std::string> waiting;
    std::string live;
};

TEST_F(CrashConsistency, KilledAtAnyPointTheShowGoesOnAfterARestart) {
    // Killed once started, once the first card file is there, and in the middle of the set.
    const std::function<bool()> killPoints[] = {
        [] { return true; },
        [&] { return cardFileCount(layout.cardsDir) >= 1; },
        [&] { return cardFileCount(layout.cardsDir) >= 7; },
    };
    for (const auto& killPoint : killPoints) {
        Program program = run();
        ASSERT_TRUE(program.waitForOutput("Press Ctrl+C to stop.")) << program.text();
        ASSERT_TRUE(waitFor(killPoint, WORK));
        program.signal(SIGKILL);
        EXPECT_EQ(program.exitStatus(), 128 + SIGKILL);
        expectContinuable();
    }

    Program program = run();
    ASSERT_TRUE(program.waitForOutput("Press Ctrl+C to stop.")) << program.text();
    ASSERT_TRUE(waitFor(
        [&] {
            auto rows = itemRows(layout.dbPath);
            bool done = rows[live].first == "expired";
            for (const auto& id : waiting) {
                const std::string& key = rows[id].second;
                done = done && !key.empty() && cardFilesExist(cardFiles(layout.cardsDir, key));
            }
            return done;
        },
        WORK));
    program.signal(SIGTERM);
    EXPECT_EQ(program.exitStatus(), 0) << program.text();
    expectContinuable();
    for (const auto& entry : fs::directory_iterator(layout.cardsDir)) {
        if (entry.path().extension() == ".png") {
            EXPECT_TRUE(completePng(entry.path())) << entry.path();
        }
    }
}

// The show of a running program as its VJ reaches it over the LAN, and the demo stand-in it drives.
class LanShow {
public:
    LanShow(Program& program, std::uint16_t port, const std::string& vjPin) : lanPort(port) {
        EXPECT_TRUE(program.waitForOutput("[RESOLUME] Connected to")) << program.text();
        const std::string& text = program.text();
        const std::string marker = "listening on http://127.0.0.1:";
        const std::size_t at = text.find(marker);
        EXPECT_NE(at, std::string::npos) << text;
        standInPort = static_cast<std::uint16_t>(std::stoi(text.substr(at + marker.size())));
        EXPECT_TRUE(waitFor([&] { return testing::acceptsConnections(lanPort); }))
            << program.text();
        const testing::Answer login = ask(lanPort, requestBytes("POST", "/api/v1/operator/auth", "",
                                                                R"({"pin":")" + vjPin + "\"}"));
        EXPECT_EQ(login.status, 200) << login.body;
        token = login.json().value("token", "");
        // The show logs its connection before it publishes it; sends wait for the publication.
        LoopbackClient events(lanPort);
        events.send(requestBytes("GET", "/api/v1/events", token));
        EXPECT_TRUE(events.readUntil(R"("resolume":"connected")", 1)) << events.pending;
    }

    std::string sendRequest(const std::string& id) const {
        return requestBytes("POST", "/api/v1/operator/items/" + id + "/send", token);
    }
    testing::Answer send(const std::string& id) const { return ask(lanPort, sendRequest(id)); }

    // Whether the stand-in plays the wall card as a connected clip on the wall layer. The
    // layer's listing names the clips' files; only a clip's own answer has its state up to date.
    bool wallCardConnected(std::int64_t wallLayer, const std::string& wallCard) const {
        const std::string layerPath = "/api/v1/composition/layers/" + std::to_string(wallLayer);
        const json clips = ask(standInPort, requestBytes("GET", layerPath)).json().at("clips");
        for (std::size_t slot = 0; slot < clips.size(); ++slot) {
            const json video = clips[slot].value("video", json());
            const json file = video.is_object() ? video.value("fileinfo", json()) : json();
            if (!file.is_object() || file.value("path", "") != wallCard) {
                continue;
            }
            const json clip = ask(standInPort, requestBytes("GET", layerPath + "/clips/" +
                                                                       std::to_string(slot + 1)))
                                  .json();
            return clip.at("connected").at("index").get<int>() >= 3;
        }
        return false;
    }

private:
    static testing::Answer ask(std::uint16_t port, const std::string& bytes) {
        LoopbackClient client(port);
        client.send(bytes);
        return testing::readAnswer(client);
    }

    std::uint16_t lanPort;
    std::uint16_t standInPort = 0;
    std::string token;
};

TEST_F(CrashConsistency, KilledDuringSendsEveryItemEndsLiveOrCanBeSentAgain) {
    lanPort = testing::freeLoopbackPort();
    AppConfig config;
    {
        SQLiteStore store(layout.dbPath);
        config = store.updateConfig({{"lanPort", lanPort}, {"autoClearAfterMs", 200}});
        store.close();
    }
    auto statusOf = [&](const std::string& id) { return itemRows(layout.dbPath)[id].first; };
    auto nothingLive = [&] {
        for (const auto& [id, row] : itemRows(layout.dbPath)) {
            if (row.first == "live") {
                return false;
            }
        }
        return true;
    };

    // Killed the moment the send is asked for, once Resolume plays the card (confirming), and
    // once the item is live but before its answer is read.
    using KillPoint = std::function<bool(Program&, const LanShow&, const std::string&)>;
    const KillPoint killPoints[] = {
        [](Program&, const LanShow&, const std::string&) { return true; },
        [&](Program&, const LanShow& show, const std::string& id) {
            const std::string wall = cardFiles(layout.cardsDir, itemRows(layout.dbPath)[id].second)
                                         .files.at(SurfaceId::Wall);
            return waitFor([&] { return show.wallCardConnected(config.wallLayer, wall); });
        },
        [](Program& program, const LanShow&, const std::string& id) {
            return program.waitForOutput("[RESOLUME] Sent " + id.substr(0, 8));
        },
    };
    std::set<std::string> sent;
    for (std::size_t round = 0; round < std::size(killPoints); ++round) {
        const std::string& id = waiting[round];
        Program program = run();
        LanShow show(program, lanPort, config.vjPin);
        // Whatever went live before this restart expires first; then this item's cards are ready.
        ASSERT_TRUE(waitFor(nothingLive, WORK)) << program.text();
        ASSERT_TRUE(waitFor([&] { return !itemRows(layout.dbPath)[id].second.empty(); }, WORK));

        LoopbackClient vj(lanPort);
        vj.send(show.sendRequest(id));
        sent.insert(id);
        if (!killPoints[round](program, show, id)) {
            const testing::Answer answer = testing::readAnswer(vj);
            FAIL() << "round " << round << ": the send answered " << answer.status << " "
                   << answer.body << "\n"
                   << program.text();
        }
        program.signal(SIGKILL);
        EXPECT_EQ(program.exitStatus(), 128 + SIGKILL);
        expectContinuable(sent);
    }

    // Started again, a live item's expiry runs out and an item that never went live goes live on
    // a second send.
    Program program = run();
    LanShow show(program, lanPort, config.vjPin);
    for (const auto& id : sent) {
        ASSERT_TRUE(waitFor(nothingLive, WORK)) << program.text();
        if (statusOf(id) == "queued" || statusOf(id) == "failed") {
            const testing::Answer again = show.send(id);
            ASSERT_EQ(again.status, 200) << again.body;
            EXPECT_EQ(again.json().at("status"), "live");
        }
        EXPECT_TRUE(waitFor([&] { return statusOf(id) == "expired"; }, WORK)) << statusOf(id);
    }
    program.signal(SIGTERM);
    EXPECT_EQ(program.exitStatus(), 0) << program.text();
    expectContinuable(sent);
}

} // namespace
} // namespace ambertide
