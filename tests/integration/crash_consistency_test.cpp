// The built program, killed outright in the middle of its work, always leaves a show it can go
// on from: every item in a state some action leaves, no card file cut short in use, and an
// intact database.

#include "core/ids.hpp"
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
#include <sqlite3.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using testing::Program;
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

    Program run() { return Program({"--headless", "--demo", "--data-dir", dir.file("show")}); }

    // Every item can still be acted on, and every card the store names is whole or absent.
    void expectContinuable() {
        SQLiteStore store(layout.dbPath);
        for (const auto& id : waiting) {
            auto item = store.getQueueItem(id);
            ASSERT_TRUE(item);
            EXPECT_TRUE(item->status == QueueItemStatus::Queued ||
                        item->status == QueueItemStatus::Failed)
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

} // namespace
} // namespace ambertide
