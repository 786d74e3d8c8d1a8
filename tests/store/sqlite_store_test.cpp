/*
 * Runs SQLiteStore against real database files in a temporary directory, covering settings, queue
 * items, photos, card paths, templates and live surfaces, as well as failed writes, reopening and
 * several threads. The tests write through the store, then check what it reads back or what RawDb,
 * a second connection to the same file, finds in the rows. RawDb also sets up states to be met by
 * the store, such as earlier table layouts, odd rows and triggers that refuse a write. Where a
 * test depends on time order it calls nextMillisecond between writes, because two quick writes can
 * carry the same timestamp.
 */
#include "core/ids.hpp"
#include "store/sqlite_store.hpp"
#include "test_support.hpp"

#include <atomic>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace ambertide {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// Raw access to the database file, as another tool would have it.
class RawDb {
public:
    // sqlite3_open creates a missing file but not its directory, so a test that opens a path here
    // before the store does has to create the directory first.
    explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db); }
    ~RawDb() { sqlite3_close_v2(db); }
    // Runs several statements separated by semicolons in one call. A failed assertion leaves only
    // this function: the failure is recorded with its SQL and the calling test goes on.
    void exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    std::string text(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        std::string out = "<none>";
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
            // The pointer belongs to the statement, so the text is copied before the statement is
            // finalized.
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        // Finalizing also ends the read, unless the caller has opened a transaction with BEGIN, in
        // which case the lock stays until COMMIT.
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* db = nullptr;
};

// Waits for the clock to move on, so that the next timestamp differs.
void nextMillisecond() {
    std::string now = nowTimestamp();
    while (nowTimestamp() == now) {
        std::this_thread::yield();
    }
}

// An empty result means that nothing was thrown. Catching std::exception covers the store's own
// errors and those of the filesystem library alike.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The storage name and the paths are built from the id, so two photos never share them. The
// thumbnail path and the attachment stay unset, which makes a comparison after reading cover
// absent values too.
PhotoAsset photo(const std::string& id) {
    PhotoAsset asset;
    asset.id = id;
    asset.originalFilename = "beach.jpg";
    asset.storageFilename = id + ".jpg";
    asset.mimeType = "image/jpeg";
    asset.sizeBytes = 1234;
    asset.width = 4000;
    asset.height = 3000;
    asset.localOriginalPath = "/u/" + id;
    asset.localDisplayPath = "/p/" + id;
    asset.createdAt = nowTimestamp();
    return asset;
}

class StoreTest : public ::testing::Test {
protected:
    // Declared before dbPath because members are initialized in this order and dbPath calls
    // temp.file.
    testing::TempDir temp;
    // The sqlite folder is not created here: the store makes it when it opens the database.
    std::string dbPath = temp.file("sqlite/ambertide.db");
};

TEST_F(StoreTest, FreshDatabaseIsSeededOnceAndKeepsStoredValues) {
    std::string pin;
    {
        SQLiteStore store(dbPath);
        RawDb raw(dbPath);
        // Seeding writes one row more than DEFAULTS has entries.
        EXPECT_EQ(raw.text("SELECT COUNT(*) FROM app_config"),
                  std::to_string(DEFAULTS().size() + 1));
        EXPECT_EQ(raw.text("SELECT value FROM app_config WHERE key = 'lastSlotOffset'"), "null");
        EXPECT_EQ(raw.text("SELECT value FROM app_config WHERE key = 'textColor'"), "\"#FFFFFF\"");
        EXPECT_EQ(raw.text("SELECT value FROM app_config WHERE key = 'wallLayer'"), "10");
        EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(store.getLastSlotOffset(), std::nullopt);
        AppConfig config = store.getConfig();
        pin = config.pin;
        EXPECT_EQ(pin.size(), 4u);
        EXPECT_EQ(config.vjPin.size(), 4u);
        // Both rows are changed behind the open store's back. The second value has no quotes and
        // so is not valid JSON, yet it must be read as plain text after the reopening.
        raw.exec("UPDATE app_config SET value = '12' WHERE key = 'wallLayer'");
        raw.exec("UPDATE app_config SET value = 'studio' WHERE key = 'resolumeHost'");
        store.setLastSlotOffset(7);
        EXPECT_EQ(raw.text("SELECT value FROM app_config WHERE key = 'lastSlotOffset'"), "7");
    }
    SQLiteStore reopened(dbPath);
    AppConfig config = reopened.getConfig();
    // Seeding again would have put back the default 10 and made a new PIN. The 12 and the
    // unchanged PIN show that existing keys are left alone.
    EXPECT_EQ(config.wallLayer, 12);
    EXPECT_EQ(config.resolumeHost, "studio");
    EXPECT_EQ(config.pin, pin);
    EXPECT_EQ(reopened.getLastSlotOffset(), 7);
    EXPECT_EQ(RawDb(dbPath).text("SELECT COUNT(*) FROM app_config"),
              std::to_string(DEFAULTS().size() + 1));
}

TEST_F(StoreTest, UpdateConfigStoresPatchesButNotPaths) {
    SQLiteStore store(dbPath);
    // An overridden path wins over a patch and is never written to the table, so the row for
    // uploadsDir stays absent even after the update names it.
    store.setPathOverride("uploadsDir", "/data/uploads");
    // Each key takes its own way: wallLayer and pin are stored and returned, uploadsDir is
    // ignored, and notAKey is stored although AppConfig has no field to return it in.
    AppConfig updated = store.updateConfig(
        {{"wallLayer", 3}, {"uploadsDir", "/elsewhere"}, {"notAKey", "x"}, {"pin", "4321"}});
    EXPECT_EQ(updated.wallLayer, 3);
    EXPECT_EQ(updated.pin, "4321");
    EXPECT_EQ(updated.uploadsDir, "/data/uploads");
    RawDb raw(dbPath);
    EXPECT_EQ(raw.text("SELECT value FROM app_config WHERE key = 'uploadsDir'"), "<none>");
    EXPECT_EQ(raw.text("SELECT value FROM app_config WHERE key = 'notAKey'"), "\"x\"");
    EXPECT_EQ(store.getConfig(), updated);

    // A text for an integer key passes validation and leaves the field at its default.
    EXPECT_EQ(store.updateConfig({{"screenLayer", "12"}}).screenLayer, 11);

    // wallLayer 5 would be valid alone, but 8193 is out of range for wallWidth, and the patch is
    // taken whole or not at all. The layer therefore remains 3 from the first update.
    EXPECT_EQ(errorOf([&] {
                  store.updateConfig({{"wallLayer", 5}, {"wallWidth", 8193}});
              }),
              "wallWidth: out of range");
    EXPECT_EQ(store.getConfig().wallLayer, 3);
}

TEST_F(StoreTest, QueueItemsLifecycle) {
    SQLiteStore store(dbPath);
    QueueItem first = store.createQueueItem("7", "Happy birthday", std::nullopt, CardLayout::Side);
    // The pauses give the three items different creation times, so the order checked here comes
    // from time; equal times have a test of their own.
    nextMillisecond();
    QueueItem second = store.createQueueItem("LAN", "Hello", std::nullopt, CardLayout::Auto);
    nextMillisecond();
    QueueItem third = store.createQueueItem("", "Bye", std::nullopt, CardLayout::Stacked);

    EXPECT_EQ(first.status, QueueItemStatus::Queued);
    // Creation takes a single timestamp for both fields, so an item that was never touched can be
    // told by their equality.
    EXPECT_EQ(first.createdAt, first.updatedAt);
    EXPECT_EQ(store.getQueueItem(first.id), first);

    auto ids = [](const std::vector<QueueItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) {
            out.push_back(item.id);
        }
        return out;
    };
    EXPECT_THAT(ids(store.listQueueItems(QueueOrdering::Newest)),
                ElementsAre(third.id, second.id, first.id));

    auto live = store.markQueueItemLive(second.id, 4, 17, 18, "2030-01-01T00:00:00.000Z");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->status, QueueItemStatus::Live);
    EXPECT_EQ(live->activeSlot, 4);
    EXPECT_EQ(live->activeWallClip, 17);
    EXPECT_EQ(live->activeScreenClip, 18);
    // Going live also uses one timestamp for both fields.
    EXPECT_EQ(live->sentAt, live->updatedAt);
    EXPECT_EQ(store.getLiveItem(), live);

    auto failed = store.markQueueItemStatus(third.id, QueueItemStatus::Failed, "Tap Retry.");
    EXPECT_EQ(failed->lastError, "Tap Retry.");
    // Leaving the live state clears the slot and the expiry, so that nothing points at clips no
    // longer in use, while sentAt stays as the record that the item was shown.
    auto canceled = store.markQueueItemStatus(second.id, QueueItemStatus::Canceled, std::nullopt);
    EXPECT_EQ(canceled->status, QueueItemStatus::Canceled);
    EXPECT_EQ(canceled->activeSlot, std::nullopt);
    EXPECT_EQ(canceled->expiresAt, std::nullopt);
    EXPECT_EQ(canceled->sentAt, live->sentAt);
    EXPECT_EQ(store.getLiveItem(), std::nullopt);
    store.markQueueItemStatus(first.id, QueueItemStatus::Deleted, std::nullopt);

    // Only the failed item is left: canceled and deleted ones are not listed, whatever the
    // ordering.
    EXPECT_THAT(ids(store.listQueueItems(QueueOrdering::Oldest)), ElementsAre(third.id));

    // An unknown id gives nullopt and adds no row. The count of 3 at the end also shows that a
    // deleted item keeps its row and only changes status.
    EXPECT_EQ(store.markQueueItemLive("nope", 0, 1, 1, "x"), std::nullopt);
    EXPECT_EQ(store.markQueueItemStatus("nope", QueueItemStatus::Failed, "x"), std::nullopt);
    EXPECT_EQ(store.updateQueueItem("nope", "1", std::nullopt, std::nullopt, std::nullopt),
              std::nullopt);
    EXPECT_EQ(RawDb(dbPath).text("SELECT COUNT(*) FROM queue_items"), "3");
}

TEST_F(StoreTest, UpdateQueueItemAndPhotoAttachment) {
    SQLiteStore store(dbPath);
    PhotoAsset a = store.createPhotoAsset(photo(newUUID()));
    PhotoAsset b = store.createPhotoAsset(photo(newUUID()));
    EXPECT_EQ(store.getPhotoAsset(a.id), a);

    // The link is kept on both sides: the item names its photo, and the same call writes the
    // item's id into the photo's row.
    QueueItem item = store.createQueueItem("3", "Hi", a.id, CardLayout::Auto);
    EXPECT_EQ(store.getPhotoAsset(a.id)->attachedToQueueItemId, item.id);

    // Without the pause the two timestamps could be equal and the strict comparison below would
    // fail now and then.
    nextMillisecond();
    // nullopt means "leave this field alone" for each argument. Even an update that changes
    // nothing moves updatedAt.
    auto same =
        store.updateQueueItem(item.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(same->message, "Hi");
    EXPECT_EQ(same->photoAssetId, a.id);
    EXPECT_GT(same->updatedAt, item.updatedAt);

    // Replacing a photo touches three rows: the item takes b, a is detached and b is attached.
    auto replaced =
        store.updateQueueItem(item.id, "4", "Hello", PhotoUpdate(b.id), CardLayout::Stacked);
    EXPECT_EQ(replaced->tableNumber, "4");
    EXPECT_EQ(replaced->layout, CardLayout::Stacked);
    EXPECT_EQ(replaced->photoAssetId, b.id);
    EXPECT_EQ(store.getPhotoAsset(a.id)->attachedToQueueItemId, std::nullopt);
    EXPECT_EQ(store.getPhotoAsset(b.id)->attachedToQueueItemId, item.id);

    // The photo argument has two levels. An absent PhotoUpdate keeps the photo, while one that
    // holds an empty optional removes it.
    auto removed = store.updateQueueItem(item.id, std::nullopt, std::nullopt,
                                         PhotoUpdate(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(removed->photoAssetId, std::nullopt);
    EXPECT_EQ(store.getPhotoAsset(b.id)->attachedToQueueItemId, std::nullopt);
    EXPECT_EQ(store.getPhotoAsset("missing"), std::nullopt);
}

// Every row of the store's tables, in a fixed order, as one text.
std::string everyRow(RawDb& raw) {
    // updated_at is included so that a write which only touches the time shows as well. In SQLite,
    // joining with NULL gives NULL and group_concat leaves such a row out, so the photo columns
    // that may be empty go through ifnull.
    return raw.text("SELECT group_concat(row, char(10)) FROM (SELECT row FROM ("
                    "SELECT 'item ' || id || ' ' || table_number || ' ' || message || ' ' || "
                    "ifnull(photo_asset_id, '-') || ' ' || layout || ' ' || updated_at AS row "
                    "FROM queue_items UNION ALL "
                    "SELECT 'photo ' || id || ' ' || ifnull(attached_to_queue_item_id, '-') "
                    "FROM photo_assets UNION ALL "
                    "SELECT 'config ' || key || ' ' || value FROM app_config) ORDER BY row)");
}

// A trigger refuses one statement of the write, as a full disk or a broken row would.
std::string refusing(const std::string& name, const std::string& when, const std::string& why) {
    // RAISE(ABORT) undoes only the statement that fired the trigger and leaves an open transaction
    // as it is. Undoing the statements before it is up to the store, which is what the test wants
    // to see.
    return "CREATE TRIGGER " + name + " " + when + " BEGIN SELECT RAISE(ABORT, '" + why + "'); END";
}

TEST_F(StoreTest, AWriteThatFailsPartWayLeavesNothingBehind) {
    SQLiteStore store(dbPath);
    PhotoAsset kept = store.createPhotoAsset(photo(newUUID()));
    PhotoAsset locked = store.createPhotoAsset(photo(newUUID()));
    QueueItem item = store.createQueueItem("3", "Hi", kept.id, CardLayout::Auto);
    RawDb raw(dbPath);
    // The trigger refuses updates, not inserts, and is made after both photos are stored. The
    // locked photo therefore exists, and only attaching it fails.
    raw.exec(refusing("photo_locked",
                      "BEFORE UPDATE ON photo_assets WHEN NEW.id = '" + locked.id + "'",
                      "photo is locked"));
    raw.exec(refusing("key_locked", "BEFORE UPDATE ON app_config WHEN NEW.key = 'wallLayer'",
                      "key is locked"));
    // Taken after the setup and compared after every case, so a leftover from one case would also
    // fail those that follow.
    const std::string before = everyRow(raw);
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a new item whose photo cannot be attached",
         [&] { store.createQueueItem("4", "Hello", locked.id, CardLayout::Side); },
         "SQLite step: photo is locked"},
        {"an edit whose new photo cannot be attached after the old one was detached",
         [&] {
             store.updateQueueItem(item.id, "9", "Changed", PhotoUpdate(locked.id),
                                   CardLayout::Stacked);
         },
         "SQLite step: photo is locked"},
        {"settings whose last key cannot be written",
         [&] {
             // A JSON object holds its keys in alphabetical order, so screenLayer is written
             // before wallLayer is refused, and its new value has to be taken back.
             store.updateConfig({{"screenLayer", 4}, {"wallLayer", 3}});
         },
         "SQLite step: key is locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.write), c.error);
        EXPECT_EQ(everyRow(raw), before);
    }
    // The connection goes on: the next write lands whole.
    auto edited = store.updateQueueItem(item.id, "9", std::nullopt,
                                        PhotoUpdate(std::optional<std::string>()), std::nullopt);
    // A transaction left open by one of the failures would get in the way of this edit, which
    // again changes the item and its photo together.
    ASSERT_TRUE(edited);
    EXPECT_EQ(store.getQueueItem(item.id), edited);
    EXPECT_EQ(store.getPhotoAsset(kept.id)->attachedToQueueItemId, std::nullopt);

    // Opening lays out the tables and seeds the settings together, or leaves the file as it was.
    const std::string fresh = temp.file("sqlite/fresh.db");
    RawDb other(fresh);
    // The table is made in advance because a trigger needs one to hang on. The store has to accept
    // it as it is and add the rest.
    other.exec("CREATE TABLE app_config (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    other.exec(refusing("seed_locked", "BEFORE INSERT ON app_config WHEN NEW.key = 'wallLayer'",
                        "key is locked"));
    EXPECT_EQ(errorOf([&] { SQLiteStore failing(fresh); }), "SQLite step: key is locked");
    // No seeded key may remain, whichever were written before wallLayer. The tables go as well,
    // since SQLite rolls back CREATE TABLE like any other write.
    EXPECT_EQ(other.text("SELECT COUNT(*) FROM app_config"), "0");
    EXPECT_EQ(other.text("SELECT COUNT(*) FROM sqlite_master WHERE name = 'queue_items'"), "0");
}

TEST_F(StoreTest, CardPathsAndLookupByKey) {
    SQLiteStore store(dbPath);
    QueueItem older = store.createQueueItem("1", "Same", std::nullopt, CardLayout::Auto);
    QueueItem newer = store.createQueueItem("2", "Same", std::nullopt, CardLayout::Auto);
    EXPECT_EQ(store.getCardPaths(older.id), std::nullopt);
    CardPaths paths{"0123456789abcdef", "/c/w.png", "/c/s.png"};
    store.setCardPaths(older.id, paths);
    nextMillisecond();
    store.setCardPaths(newer.id, paths);
    // Setting card paths does not move updatedAt, as the check on the older item shows. This empty
    // update gives newer the later stamp, so it is the one found when both items share a key.
    store.updateQueueItem(newer.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(store.getCardPaths(older.id), paths);
    EXPECT_EQ(store.getQueueItem(older.id)->cardKey, paths.key);
    EXPECT_EQ(store.getQueueItem(older.id)->updatedAt, older.updatedAt);
    EXPECT_EQ(store.findItemIdByCardKey(paths.key), newer.id);
    EXPECT_EQ(store.findItemIdByCardKey("ffffffffffffffff"), std::nullopt);
}

// The wall's letter height is written with the card paths it belongs to, read back with the
// item, and forgotten when paths without one replace them.
TEST_F(StoreTest, WallLetterHeightTravelsWithTheCardPaths) {
    SQLiteStore store(dbPath);
    QueueItem item = store.createQueueItem("1", "A long message", std::nullopt, CardLayout::Auto);
    EXPECT_EQ(item.wallLetterHeight, std::nullopt);
    const CardPaths paths{"0123456789abcdef", "/c/w.png", "/c/s.png"};
    // The height is an optional third argument and is not part of CardPaths, so the comparison of
    // paths below holds with or without it.
    store.setCardPaths(item.id, paths, 52);
    EXPECT_EQ(store.getCardPaths(item.id), paths);
    EXPECT_EQ(store.getQueueItem(item.id)->wallLetterHeight, 52);
    EXPECT_EQ(store.listQueueItems(QueueOrdering::Newest).at(0).wallLetterHeight, 52);
    EXPECT_EQ(store.getQueueItem(item.id)->json().at("wallLetterHeight"), 52);
    EXPECT_EQ(RawDb(dbPath).text("SELECT wall_letter_height FROM queue_items"), "52");

    // Leaving the height out clears the old 52. It belonged to the replaced card and would be
    // wrong for the new one.
    store.setCardPaths(item.id, {"fedcba9876543210", "/c/w2.png", "/c/s2.png"});
    EXPECT_EQ(store.getQueueItem(item.id)->wallLetterHeight, std::nullopt);
    // An unset height is left out of the JSON instead of being sent as null.
    EXPECT_FALSE(store.getQueueItem(item.id)->json().contains("wallLetterHeight"));
}

// A database made before the figure was kept opens with its rows as they were and takes the new
// column once; opening again changes nothing.
TEST_F(StoreTest, ADatabaseFromBeforeTheLetterHeightOpensAndReads) {
    // The file is made by RawDb here and not by the store, so its directory has to be made by
    // hand.
    std::filesystem::create_directories(std::filesystem::path(dbPath).parent_path());
    {
        RawDb raw(dbPath);
        // These tables lack the columns for letter height, flagged words and source, and there is
        // no table for templates. The first row also has card paths, to show that they survive the
        // added columns.
        raw.exec(R"SQL(CREATE TABLE app_config (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE photo_assets (
  id TEXT PRIMARY KEY, original_filename TEXT NOT NULL, storage_filename TEXT NOT NULL,
  mime_type TEXT NOT NULL, size_bytes INTEGER NOT NULL, width INTEGER, height INTEGER,
  local_original_path TEXT NOT NULL, local_display_path TEXT, local_thumbnail_path TEXT,
  created_at TEXT NOT NULL, attached_to_queue_item_id TEXT);
CREATE TABLE queue_items (
  id TEXT PRIMARY KEY, table_number TEXT NOT NULL, message TEXT NOT NULL, status TEXT NOT NULL,
  photo_asset_id TEXT, layout TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  sent_at TEXT, active_slot INTEGER, active_wall_clip INTEGER, active_screen_clip INTEGER,
  expires_at TEXT, last_error TEXT, card_key TEXT, wall_card_path TEXT, screen_card_path TEXT,
  FOREIGN KEY(photo_asset_id) REFERENCES photo_assets(id));
INSERT INTO app_config VALUES ('wallHeight', '1200');
INSERT INTO queue_items (id, table_number, message, status, layout, created_at, updated_at,
  card_key, wall_card_path, screen_card_path)
VALUES ('old-item', '7', 'Kept', 'queued', 'auto', '2026-12-31T20:00:00.000Z',
  '2026-12-31T20:00:00.000Z', '0123456789abcdef', '/c/w.png', '/c/s.png');
INSERT INTO queue_items (id, table_number, message, status, layout, created_at, updated_at)
VALUES ('old-phone', 'LAN', 'From a phone', 'expired', 'auto', '2026-12-31T20:01:00.000Z',
  '2026-12-31T20:05:00.000Z');)SQL");
    }
    // The first opening adds what is missing and finds no height; it then stores 61, which the
    // second opening must still find. Recreating the column or the table would lose that value.
    for (int opening = 0; opening < 2; ++opening) {
        SQLiteStore store(dbPath);
        EXPECT_EQ(store.getConfig().wallHeight, 1200);
        // The old file has no such key, so the value comes from the defaults, while the stored
        // wallHeight of 1200 is kept.
        EXPECT_EQ(store.getConfig().minWallLetterHeight, 0);
        auto item = store.getQueueItem("old-item");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->message, "Kept");
        EXPECT_EQ(item->cardKey, "0123456789abcdef");
        EXPECT_EQ(item->wallLetterHeight, opening == 0 ? std::nullopt : std::optional(61));
        EXPECT_EQ(store.getCardPaths("old-item"),
                  (CardPaths{"0123456789abcdef", "/c/w.png", "/c/s.png"}));
        // The paths are written back unchanged, so only the height differs at the next opening.
        // item was read before this and still shows the old state.
        store.setCardPaths("old-item", *store.getCardPaths("old-item"), 61);
        // Before sources were kept, the phones' messages were the ones labelled "LAN".
        EXPECT_EQ(item->source, MessageSource::Desk);
        EXPECT_EQ(store.getQueueItem("old-phone")->source, MessageSource::Phone);
        // The examples are given to this file too, because it had no list of templates before.
        EXPECT_EQ(store.listTemplates(),
                  (std::vector<std::string>{"Happy birthday ____!", "Welcome to table ____"}));
    }
    // SQLite refuses to add a column whose name exists already, so the second opening has to
    // notice that the work is done.
    EXPECT_EQ(RawDb(dbPath).text("SELECT COUNT(*) FROM pragma_table_info('queue_items') "
                                 "WHERE name = 'wall_letter_height'"),
              "1");
    EXPECT_EQ(RawDb(dbPath).text("SELECT COUNT(*) FROM pragma_table_info('queue_items') "
                                 "WHERE name = 'flagged_words'"),
              "1");
}

// A held phone message keeps its status and flagged words across a reopening, is listed before
// the rest in either ordering, and changes status only from the one it is expected to have.
TEST_F(StoreTest, HeldItemsComeFirstAndKeepTheirFlaggedWords) {
    std::string heldId;
    std::string queuedId;
    {
        SQLiteStore store(dbPath);
        // The queued message is stored first on purpose. By time alone it would lead under Oldest,
        // so finding the held one in front in both orderings shows that the status decides before
        // the time.
        queuedId = store.createQueueItem("1", "first", std::nullopt, CardLayout::Auto).id;
        heldId = store
                     .createQueueItem("LAN", "Beer!", std::nullopt, CardLayout::Auto,
                                      QueueItemStatus::Held, {"beer", "Wine"})
                     .id;
    }
    SQLiteStore store(dbPath);
    for (QueueOrdering ordering : {QueueOrdering::Newest, QueueOrdering::Oldest}) {
        const auto items = store.listQueueItems(ordering);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].id, heldId);
        EXPECT_EQ(items[0].status, QueueItemStatus::Held);
        // The words come back in the order and the letter case in which they were given.
        EXPECT_EQ(items[0].flaggedWords, (std::vector<std::string>{"beer", "Wine"}));
        EXPECT_EQ(items[0].json().at("status"), "held");
        EXPECT_TRUE(items[1].flaggedWords.empty());
        // An item without flagged words has no such key in its JSON, not an empty list.
        EXPECT_FALSE(items[1].json().contains("flaggedWords"));
    }
    // The last argument is the status the item must have now. This one is queued, not held, so the
    // call returns nothing and leaves it alone.
    EXPECT_FALSE(store.markQueueItemStatus(queuedId, QueueItemStatus::Queued, std::nullopt,
                                           QueueItemStatus::Held));
    auto approved = store.markQueueItemStatus(heldId, QueueItemStatus::Queued, std::nullopt,
                                              QueueItemStatus::Held);
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->status, QueueItemStatus::Queued);
    // Approval keeps the flagged words, so it can still be seen why the message was held.
    EXPECT_EQ(approved->flaggedWords, (std::vector<std::string>{"beer", "Wine"}));
    // The item is queued by now, so a second decision made on the old view is refused. Of two
    // people deciding at once, the first one wins.
    EXPECT_FALSE(store.markQueueItemStatus(heldId, QueueItemStatus::Deleted, std::nullopt,
                                           QueueItemStatus::Held));
}

TEST_F(StoreTest, TheWholeNightAndTheTemplatesAreKept) {
    SQLiteStore store(dbPath);
    const QueueItem desk = store.createQueueItem("1", "Desk", std::nullopt, CardLayout::Auto);
    const QueueItem phone =
        store.createQueueItem("LAN", "Phone", std::nullopt, CardLayout::Auto,
                              QueueItemStatus::Queued, {}, MessageSource::Phone);
    store.markQueueItemStatus(desk.id, QueueItemStatus::Deleted, std::nullopt);
    // Unlike listQueueItems, this list includes the deleted message. It comes in the order of
    // creation.
    const auto all = store.listAllQueueItems();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].status, QueueItemStatus::Deleted);
    EXPECT_EQ(all[1].source, MessageSource::Phone);
    EXPECT_EQ(all[1].id, phone.id);

    store.replaceTemplates({"B ____", "A"});
    // The new list replaces the old one whole and keeps the order given, without sorting. It
    // repeats two texts from before, which would show up twice if the old rows stayed.
    store.replaceTemplates({"C", "B ____", "A"});
    EXPECT_EQ(store.listTemplates(), (std::vector<std::string>{"C", "B ____", "A"}));
    store.replaceTemplates({});
    store.close();
    // An emptied list stays empty: the examples come only with a new database.
    EXPECT_TRUE(SQLiteStore(dbPath).listTemplates().empty());
}

TEST_F(StoreTest, MessagesOfOneMillisecondListInTheOrderTheyWereStored) {
    SQLiteStore store(dbPath);
    std::vector<std::string> ids;
    for (const char* text : {"first", "second", "third"}) {
        ids.push_back(store.createQueueItem("T", text, std::nullopt, CardLayout::Auto).id);
    }
    // With one time on all rows, created_at can no longer decide the order, and the order of
    // storing has to break the tie.
    RawDb(dbPath).exec("UPDATE queue_items SET created_at = '2027-01-01T20:00:00.000Z'");
    const auto idsOf = [](const std::vector<QueueItem>& items) {
        std::vector<std::string> listed;
        for (const QueueItem& item : items) {
            listed.push_back(item.id);
        }
        return listed;
    };
    EXPECT_EQ(idsOf(store.listQueueItems(QueueOrdering::Oldest)), ids);
    // Newest has to reverse the tie as well, not just the time, so that the two orderings mirror
    // each other.
    EXPECT_EQ(idsOf(store.listQueueItems(QueueOrdering::Newest)),
              (std::vector<std::string>{ids[2], ids[1], ids[0]}));
}

TEST_F(StoreTest, RowsThatDoNotMapAreSkipped) {
    SQLiteStore store(dbPath);
    RawDb raw(dbPath);
    // The first row has an unknown status and an unknown layout; the second has a valid status,
    // but its id is a blob and not a text. One bad row must not make the whole list fail.
    raw.exec("INSERT INTO queue_items (id, table_number, message, status, layout, created_at, "
             "updated_at) VALUES ('a', '', 'odd', 'weird', 'diagonal', 'x', 'x'), "
             "(x'3432', '', 'bad id', 'queued', 'auto', 'y', 'y')");
    auto items = store.listQueueItems(QueueOrdering::Newest);
    EXPECT_TRUE(items.empty());
    // Repairing the status alone brings the first row back, with its unknown layout read as Auto.
    // An unknown status drops a row, an unknown layout does not, and the row with the blob id
    // stays out.
    raw.exec("UPDATE queue_items SET status = 'queued' WHERE id = 'a'");
    items = store.listQueueItems(QueueOrdering::Newest);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].layout, CardLayout::Auto);
}

TEST_F(StoreTest, ClosedStoreFailsEveryOperation) {
    SQLiteStore store(dbPath);
    QueueItem item = store.createQueueItem("1", "x", std::nullopt, CardLayout::Auto);
    store.close();
    // Closing a second time does nothing, so an explicit close and a later one do not get in each
    // other's way.
    store.close();
    // Each call reports the closed store by an exception instead of returning an empty result that
    // could be taken for "not found".
    EXPECT_EQ(errorOf([&] { store.getQueueItem(item.id); }), "SQLite store is closed");
    EXPECT_EQ(errorOf([&] { store.listQueueItems(QueueOrdering::Newest); }),
              "SQLite store is closed");
    EXPECT_EQ(errorOf([&] { store.getConfig(); }), "SQLite store is closed");
}

TEST_F(StoreTest, OpeningFailures) {
    std::filesystem::create_directories(temp.file("adir"));
    // A directory stands where the database file should be, so SQLite cannot open it, and the
    // error names the path.
    EXPECT_EQ(errorOf([&] { SQLiteStore store(temp.file("adir")); }),
              "Could not open SQLite database at " + temp.file("adir"));
    {
        // Leaves an empty ordinary file named plain. The path below would need a directory inside
        // it, so creating the parent folders fails before SQLite is reached, and the filesystem
        // error comes through unchanged.
        std::FILE* f = std::fopen(temp.file("plain").c_str(), "w");
        std::fclose(f);
    }
    EXPECT_THROW(SQLiteStore(temp.file("plain/sub/db")), std::filesystem::filesystem_error);
}

TEST_F(StoreTest, OpeningWaitsForAnotherToolReadingTheDatabase) {
    std::filesystem::create_directories(temp.file("sqlite"));
    RawDb other(dbPath);
    other.exec("CREATE TABLE notes(x)");
    // BEGIN alone takes no lock in SQLite; the SELECT after it does, and keeps it until COMMIT.
    // This file is still in rollback-journal mode, and the change to WAL needs the database to
    // itself, so the opening cannot finish while the read lasts.
    other.exec("BEGIN");
    other.text("SELECT COUNT(*) FROM notes");
    // Starts as a text that errorOf would not give, so a thread that never got through its work is
    // not mistaken for a success.
    std::string error = "not opened";
    std::thread opener([&] {
        error = errorOf([&] {
            SQLiteStore store(dbPath);
            EXPECT_EQ(store.getConfig().pin.size(), 4u);
        });
    });
    // Gives the opener time to run into the lock. On a slow machine it may start later; the test
    // then still passes but sees no waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.exec("COMMIT");
    // The join comes before error is read, since the other thread writes it without a lock.
    opener.join();
    EXPECT_EQ(error, "");
}

TEST_F(StoreTest, ConcurrentWritersAndListersStayConsistent) {
    SQLiteStore store(dbPath);
    // Atomic because the main thread sets it while the lister reads it.
    std::atomic<bool> done{false};
    std::thread lister([&] {
        while (!done) {
            for (const auto& item : store.listQueueItems(QueueOrdering::Newest)) {
                // No status is ever changed here, so a listing that catches a write halfway must
                // still show every item as queued.
                EXPECT_EQ(item.status, QueueItemStatus::Queued);
            }
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while the threads run, whereas the store is
        // shared by reference on purpose.
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) {
                auto item =
                    store.createQueueItem(std::to_string(t), "m", std::nullopt, CardLayout::Auto);
                store.updateQueueItem(item.id, std::nullopt, "m2", std::nullopt, std::nullopt);
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    // Set only after all writers are done, so that listing overlaps with the writing. The lister
    // must be joined too, as destroying a running std::thread ends the program.
    done = true;
    lister.join();
    // Four writers with 25 items each make 100, so no insert was lost or refused because the
    // database was busy.
    EXPECT_EQ(store.listQueueItems(QueueOrdering::Oldest).size(), 100u);
    EXPECT_EQ(RawDb(dbPath).text("PRAGMA integrity_check"), "ok");
}

// A live item keeps the surfaces it was sent to; both are stored as before (nothing), so a
// database from a build without the column reads its live item as on both.
TEST_F(StoreTest, TheLiveItemKeepsItsSurfaces) {
    std::filesystem::create_directories(std::filesystem::path(dbPath).parent_path());
    {
        RawDb raw(dbPath);
        // This layout has the letter height and the source but no column for surfaces, and its
        // live row was written without one.
        raw.exec(R"SQL(CREATE TABLE queue_items (
  id TEXT PRIMARY KEY, table_number TEXT NOT NULL, message TEXT NOT NULL, status TEXT NOT NULL,
  photo_asset_id TEXT, layout TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  sent_at TEXT, active_slot INTEGER, active_wall_clip INTEGER, active_screen_clip INTEGER,
  expires_at TEXT, last_error TEXT, card_key TEXT, wall_card_path TEXT, screen_card_path TEXT,
  wall_letter_height INTEGER, source TEXT);
INSERT INTO queue_items (id, table_number, message, status, layout, created_at, updated_at,
  sent_at, active_slot, active_wall_clip, active_screen_clip, expires_at, source)
VALUES ('old-live', '7', 'On air', 'live', 'auto', '2026-12-31T20:00:00.000Z',
  '2026-12-31T20:00:00.000Z', '2026-12-31T20:00:01.000Z', 1, 14, 14,
  '2026-12-31T20:00:31.000Z', 'desk');)SQL");
    }
    SQLiteStore store(dbPath);
    const auto old = store.getLiveItem();
    ASSERT_TRUE(old);
    // The missing value stays visible as nullopt, and carriedSurfaces turns it into both. Code
    // that asks where an item is shown should use the latter.
    EXPECT_EQ(old->liveSurfaces, std::nullopt);
    EXPECT_EQ(old->carriedSurfaces(), SurfaceSet::both());
    EXPECT_FALSE(old->json().contains("liveSurfaces"));
    // Takes the old item off the air, as the loop below does with each of its own, so that the
    // last check finds a single live item.
    store.markQueueItemStatus("old-live", QueueItemStatus::Expired, std::nullopt);

    struct Case {
        SurfaceSet sent;
        const char* column; // as stored
    };
    for (const auto& c :
         {Case{SurfaceSet::both(), "NULL"}, Case{SurfaceSet::only(SurfaceId::Wall), "wall"},
          Case{SurfaceSet::only(SurfaceId::Screen), "screen"}}) {
        SCOPED_TRACE(c.column);
        const QueueItem item = store.createQueueItem("1", "Hi", std::nullopt, CardLayout::Auto);
        const auto live =
            store.markQueueItemLive(item.id, 0, 13, 13, "2030-01-01T00:00:00.000Z", c.sent);
        ASSERT_TRUE(live);
        EXPECT_EQ(live->carriedSurfaces(), c.sent);
        EXPECT_EQ(live->json().contains("liveSurfaces"), !c.sent.isBoth());
        EXPECT_EQ(RawDb(dbPath).text("SELECT IFNULL(live_surfaces, 'NULL') FROM queue_items "
                                     "WHERE id = '" +
                                     item.id + "'"),
                  c.column);
        store.markQueueItemStatus(item.id, QueueItemStatus::Canceled, std::nullopt);
    }

    // Narrowing reaches only a live item.
    const QueueItem both = store.createQueueItem("2", "Both", std::nullopt, CardLayout::Auto);
    // The item is still queued, so there is nothing to narrow, and the call returns nullopt
    // without storing the surfaces for later.
    EXPECT_EQ(store.setLiveSurfaces(both.id, SurfaceSet::only(SurfaceId::Screen)), std::nullopt);
    // Sent without naming surfaces, which means both; the next call then takes the wall away and
    // leaves the screen.
    store.markQueueItemLive(both.id, 1, 14, 14, "2030-01-01T00:00:00.000Z");
    const auto narrowed = store.setLiveSurfaces(both.id, SurfaceSet::only(SurfaceId::Screen));
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(narrowed->json().at("liveSurfaces"), nlohmann::json::array({"screen"}));
    EXPECT_EQ(store.getLiveItem()->carriedSurfaces(), SurfaceSet::only(SurfaceId::Screen));
}

// The text forms of a set of surfaces: what the store keeps and what the LAN accepts.
TEST(SurfaceSetText, StoredAndWireFormsReadBackAndRefuseTheRest) {
    for (const auto& set : {SurfaceSet::both(), SurfaceSet::only(SurfaceId::Wall),
                            SurfaceSet::only(SurfaceId::Screen)}) {
        EXPECT_EQ(SurfaceSet::fromText(set.text()), set);
        EXPECT_EQ(SurfaceSet::fromJson(set.json()), set);
    }
    // The order of the names in the array does not matter.
    EXPECT_EQ(SurfaceSet::fromJson(nlohmann::json::parse(R"(["screen", "wall"])")),
              SurfaceSet::both());
    // The list must name at least one surface, each once and by a known name, and it must be an
    // array. Anything else gives nullopt and no exception, so a caller can refuse the request
    // itself.
    for (const char* refused :
         {R"([])", R"(["wall", "wall"])", R"(["4k"])", R"("wall")", R"([1])", R"({})", "null"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(SurfaceSet::fromJson(nlohmann::json::parse(refused)), std::nullopt);
    }
    // The stored form is just as strict: an empty part, as after the comma in "wall,", a repeated
    // name or a capital letter is refused.
    for (const char* refused : {"", ",", "wall,", "wall,wall", "Wall"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(SurfaceSet::fromText(refused), std::nullopt);
    }
}

} // namespace
} // namespace ambertide
