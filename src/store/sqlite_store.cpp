/*
 * Keeps the configuration, the message queue and the photo records in one SQLite database and
 * converts rows to the program's types. Public calls take lock and go through rows, run or scalar,
 * which each compile, bind and step one statement; the two listings hold handleLock shared
 * instead, so they need not wait for lock. close takes both, so holding either keeps the
 * connection open. Helpers such as readConfig and readQueueItem take no lock themselves and rely
 * on their caller. Writes of several statements sit in a Transaction, while single conditional
 * updates read the changed-row count to learn whether they applied.
 */
#include "store/sqlite_store.hpp"

#include "core/ids.hpp"
#include "core/json_text.hpp"
#include "store/moved_paths.hpp"
#include "store/row_mapping.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace ambertide {

using detail::normalize;
using detail::SqlParams;
using detail::SqlRow;
using detail::Statement;
using nlohmann::json;

namespace {

// IF NOT EXISTS leaves a table that is already there untouched, so a column added to this text
// would never reach an existing database. Such columns go into LATER_COLUMNS, which serves new and
// old databases alike.
constexpr const char* SCHEMA = R"SQL(CREATE TABLE IF NOT EXISTS app_config (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS photo_assets (
  id TEXT PRIMARY KEY,
  original_filename TEXT NOT NULL,
  storage_filename TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  width INTEGER,
  height INTEGER,
  local_original_path TEXT NOT NULL,
  local_display_path TEXT,
  local_thumbnail_path TEXT,
  created_at TEXT NOT NULL,
  attached_to_queue_item_id TEXT
);
CREATE TABLE IF NOT EXISTS queue_items (
  id TEXT PRIMARY KEY,
  table_number TEXT NOT NULL,
  message TEXT NOT NULL,
  status TEXT NOT NULL,
  photo_asset_id TEXT,
  layout TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sent_at TEXT,
  active_slot INTEGER,
  active_wall_clip INTEGER,
  active_screen_clip INTEGER,
  expires_at TEXT,
  last_error TEXT,
  card_key TEXT,
  wall_card_path TEXT,
  screen_card_path TEXT,
  FOREIGN KEY(photo_asset_id) REFERENCES photo_assets(id)
);
CREATE TABLE IF NOT EXISTS lan_sessions (
  token_hash TEXT PRIMARY KEY,
  role TEXT NOT NULL,
  pin_fingerprint TEXT NOT NULL,
  issued_at REAL NOT NULL,
  expires_at REAL NOT NULL
);)SQL";

// Fixed names and types, never outside input.
constexpr std::pair<const char*, const char*> LATER_COLUMNS[] = {
    {"wall_letter_height", "INTEGER"},
    // The matched flagged words as a JSON list of texts.
    {"flagged_words", "TEXT"},
    // "desk" or "phone"; older rows are read by their table label.
    {"source", "TEXT"},
    // The surfaces a live item was sent to when not both, as their names joined by commas.
    {"live_surfaces", "TEXT"},
};

// In the conflict branch, excluded.value is the value this insert tried to store, so the new one
// replaces the old.
constexpr const char* UPSERT_CONFIG = R"SQL(INSERT INTO app_config(key, value) VALUES(@k, @v)
ON CONFLICT(key) DO UPDATE SET value = excluded.value)SQL";

// With a NULL item id it detaches the photo.
constexpr const char* ATTACH_PHOTO =
    "UPDATE photo_assets SET attached_to_queue_item_id = @qid WHERE id = @pid";

// Parses without exceptions: text that is not JSON gives no value. The text null does parse, and
// gives a JSON null, which is not the same as no value.
std::optional<json> parseStoredValue(const std::string& text) {
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

// Both surfaces stay NULL, as items were stored before a send could pick one.
json liveSurfacesColumn(const SurfaceSet& surfaces) {
    return surfaces.isBoth() ? json() : json(surfaces.text());
}

} // namespace

SQLiteStore::SQLiteStore(const std::string& path) : dbPath(path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        // SQLite creates the database file but not its folders. A bare file name has an empty
        // parent and needs none.
        std::filesystem::create_directories(parent);
    }
    // A failure below closes the connection again with the handle.
    _db = detail::openDatabase(path);
    // The wait comes first: switching to WAL needs the file to itself, and another tool may be
    // reading it at that moment.
    for (const char* pragma :
         {"PRAGMA busy_timeout = 5000", "PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON"}) {
        // These run before the transaction opens: SQLite cannot switch to WAL inside one and
        // ignores a foreign_keys change there.
        detail::execBatch(_db.get(), pragma);
    }
    std::lock_guard guard(lock);
    // Tables, later columns and seed rows land together, so a failed first start leaves no
    // half-made schema. Declared after the guard, the transaction is also ended before the lock is
    // released.
    detail::Transaction opening(_db.get());
    detail::execBatch(_db.get(), SCHEMA);
    // Needs queue_items to exist, so it follows the schema.
    addLaterColumns();
    ensureBaseConfig();
    ensureTemplates();
    opening.commit();
}

SQLiteStore::~SQLiteStore() {
    close();
}

void SQLiteStore::close() {
    std::lock_guard guard(lock);
    // Waits for running listings to finish and keeps new ones out while the handle goes. The order
    // is lock, then handleLock; code that needs both must keep it to avoid a deadlock. A second
    // close resets an empty handle and does nothing, and later queries fail with the closed error.
    std::unique_lock handle(handleLock);
    _db.reset();
}

void SQLiteStore::addLaterColumns() {
    // Databases made before a column existed get it empty; older builds read rows by name and
    // pass over it.
    std::vector<std::string> present;
    // rows collects the names and finalises its statement before the first ALTER TABLE changes the
    // table being described.
    for (const auto& row : rows("PRAGMA table_info(queue_items)", json::object())) {
        auto name = row.find("name");
        if (name != row.end() && name->second.is_string()) {
            present.push_back(name->second.get<std::string>());
        }
    }
    for (const auto& [name, type] : LATER_COLUMNS) {
        if (std::find(present.begin(), present.end(), name) == present.end()) {
            // SQL parameters cannot stand for column names or types, so these are joined into the
            // text.
            detail::execBatch(_db.get(), std::string("ALTER TABLE queue_items ADD COLUMN ") + name +
                                             " " + type);
        }
    }
}

void SQLiteStore::ensureBaseConfig() {
    // Fresh PINs are drawn for every seeding, but only a missing row takes one.
    json seed = seedDefaults();
    for (auto it = seed.begin(); it != seed.end(); ++it) {
        // DO NOTHING keeps every value already stored; a seed fills only a key that has no row.
        run("INSERT INTO app_config(key, value) VALUES(@k, @v)\nON CONFLICT(key) DO NOTHING",
            {{"k", it.key()}, {"v", jsonScalar(it.value())}});
    }
    // The unqualified value in the update is the row's own, so a stored offset survives each
    // start. With excluded.value it would be set back to null.
    run("INSERT INTO app_config(key, value) VALUES('lastSlotOffset', 'null')\n"
        "ON CONFLICT(key) DO UPDATE SET value = value",
        json::object());
}

// Returns the complete result, with the statement finalised, so the caller may write while going
// through the rows. The caller must hold lock or handleLock, since _db is used here without either
// being taken.
std::vector<SqlRow> SQLiteStore::rows(const std::string& sql, const SqlParams& params) {
    Statement statement(_db.get(), sql);
    statement.bind(params);
    std::vector<SqlRow> result;
    while (statement.next()) {
        result.push_back(statement.row());
    }
    return result;
}

// For statements that yield no rows: a returned row counts as a failure as well.
std::int64_t SQLiteStore::run(const std::string& sql, const SqlParams& params) {
    Statement statement(_db.get(), sql);
    statement.bind(params);
    if (statement.step() != SQLITE_DONE) {
        throw detail::messages::stepFailed(_db.get());
    }
    // Counts rows the WHERE clause matched, even if their values stayed the same. Callers can
    // therefore read 0 as "no such row in that state".
    return sqlite3_changes64(_db.get());
}

// Writes only the photo's side of the link; queue_items.photo_asset_id is written separately, so
// callers pair the two in one transaction.
void SQLiteStore::attachPhoto(const std::string& photoId,
                              const std::optional<std::string>& itemId) {
    run(ATTACH_PHOTO, {{"pid", photoId}, {"qid", normalize(itemId)}});
}

// First column of the first row. No row and a NULL column both give no value, so a caller that
// must tell them apart needs rows.
std::optional<json> SQLiteStore::scalar(const std::string& sql, const SqlParams& params) {
    Statement statement(_db.get(), sql);
    statement.bind(params);
    if (!statement.next()) {
        return std::nullopt;
    }
    return statement.column(0);
}

json SQLiteStore::readStoredConfig() {
    json map = json::object();
    for (const auto& row : rows("SELECT key, value FROM app_config", json::object())) {
        auto key = row.find("key");
        auto value = row.find("value");
        if (key == row.end() || value == row.end() || !key->second.is_string() ||
            !value->second.is_string()) {
            continue;
        }
        const auto& name = key->second.get_ref<const std::string&>();
        // The slot offset shares this table but is running state, not configuration; it has its
        // own getter and setter.
        if (name == "lastSlotOffset") {
            continue;
        }
        const auto& text = value->second.get_ref<const std::string&>();
        // Text that does not parse is kept as a plain string: true becomes a boolean, while a bare
        // abc stays "abc".
        map[name] = parseStoredValue(text).value_or(json(text));
    }
    return map;
}

// Three layers, later ones winning key by key: defaults, stored values, then path overrides. With
// a default of 1 and a stored 2 the result is 2, unless an override names that key.
AppConfig SQLiteStore::readConfig() {
    json map = DEFAULTS();
    map.update(readStoredConfig());
    for (const auto& [key, value] : _pathOverrides) {
        map[key] = value;
    }
    return appConfig(map);
}

AppConfig SQLiteStore::getConfig() {
    std::lock_guard guard(lock);
    return readConfig();
}

json SQLiteStore::storedConfig() {
    std::lock_guard guard(lock);
    return readStoredConfig();
}

AppConfig SQLiteStore::updateConfig(const json& patch) {
    // Checked before the lock and the transaction, so a patch refused here has written nothing.
    validateConfigLikePatch(patch);
    std::lock_guard guard(lock);
    if (patch.is_object()) {
        // The keys of a patch are stored together: if one write fails, the earlier ones are rolled
        // back. A patch that is not an object writes nothing, and the current configuration is
        // returned.
        detail::Transaction write(_db.get());
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            // Folder settings in a patch are skipped without an error, so the answer shows the
            // folders in force and not the ones sent.
            if (it.key() == "uploadsDir" || it.key() == "cardsDir") {
                continue;
            }
            run(UPSERT_CONFIG, {{"k", it.key()}, {"v", jsonScalar(it.value())}});
        }
        write.commit();
    }
    return readConfig();
}

void SQLiteStore::setPathOverride(const std::string& key, const std::string& value) {
    std::lock_guard guard(lock);
    // Held in memory only: it shows in getConfig but not in storedConfig, and has to be set again
    // for each new store object.
    _pathOverrides[key] = value;
}

void SQLiteStore::setAssetFolders(std::vector<std::string> folders) {
    std::lock_guard guard(lock);
    // Used when photo and card paths are read; stored rows are not rewritten, so a change takes
    // effect from the next read.
    _assetFolders = std::move(folders);
}

std::optional<std::int64_t> SQLiteStore::getLastSlotOffset() {
    std::lock_guard guard(lock);
    auto value =
        scalar("SELECT value FROM app_config WHERE key = 'lastSlotOffset'", json::object());
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    auto parsed = parseStoredValue(value->get<std::string>());
    // The seeded text null parses but is not an integer, so a store that never saved an offset
    // gives no value; a stored 3 gives 3.
    if (!parsed || !parsed->is_number_integer()) {
        return std::nullopt;
    }
    return parsed->get<std::int64_t>();
}

void SQLiteStore::setLastSlotOffset(std::int64_t offset) {
    std::lock_guard guard(lock);
    // The single "?" has no name, so bind places "v" by position. A second parameter here would
    // make names necessary.
    run("INSERT INTO app_config(key, value) VALUES('lastSlotOffset', ?)\n"
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {{"v", jsonScalar(offset)}});
}

QueueItem SQLiteStore::createQueueItem(const std::string& tableNumber, const std::string& message,
                                       const std::optional<std::string>& photoAssetId,
                                       CardLayout layout, QueueItemStatus status,
                                       const std::vector<std::string>& flaggedWords,
                                       MessageSource source) {
    std::lock_guard guard(lock);
    QueueItem item;
    item.id = newUUID();
    item.tableNumber = tableNumber;
    item.message = message;
    item.status = status;
    item.flaggedWords = flaggedWords;
    item.photoAssetId = photoAssetId;
    item.layout = layout;
    item.source = source;
    // One timestamp for both fields, so a new item has equal creation and update times.
    item.createdAt = item.updatedAt = nowTimestamp();
    // Covers the insert and the photo's back link, so neither side of the link is stored alone.
    detail::Transaction write(_db.get());
    // With foreign_keys on, a photo id that has no row in photo_assets makes this insert fail. No
    // flagged words are stored as NULL, not as an empty list.
    run(R"SQL(INSERT INTO queue_items (
  id, table_number, message, status, photo_asset_id, layout, created_at, updated_at,
  flagged_words, source
) VALUES (
  @id, @table_number, @message, @status, @photo_asset_id, @layout, @created_at, @updated_at,
  @flagged_words, @source
))SQL",
        {{"id", item.id},
         {"table_number", item.tableNumber},
         {"message", item.message},
         {"status", toText(item.status)},
         {"photo_asset_id", normalize(item.photoAssetId)},
         {"layout", toText(item.layout)},
         {"created_at", item.createdAt},
         {"updated_at", item.updatedAt},
         {"flagged_words", flaggedWords.empty() ? json(nullptr) : json(encodeJSON(flaggedWords))},
         {"source", toText(item.source)}});
    if (photoAssetId) {
        attachPhoto(*photoAssetId, item.id);
    }
    write.commit();
    return item;
}

std::optional<QueueItem> SQLiteStore::readQueueItem(const std::string& id) {
    auto result = rows("SELECT * FROM queue_items WHERE id = @id", {{"id", id}});
    if (result.empty()) {
        return std::nullopt;
    }
    // Gives no value for a row the mapping cannot read, so callers see the same answer as for an
    // unknown id.
    return detail::queueItemFromRow(result.front());
}

std::optional<QueueItem> SQLiteStore::getQueueItem(const std::string& id) {
    std::lock_guard guard(lock);
    return readQueueItem(id);
}

std::vector<QueueItem> SQLiteStore::listQueueItems(QueueOrdering ordering) {
    // Shared, so several listings can run at once and none waits for a caller that holds lock;
    // only close shuts them out.
    std::shared_lock handle(handleLock);
    std::string sql = "SELECT * FROM queue_items\n"
                      "WHERE status IN ('queued', 'live', 'failed', 'held')\n"
                      "ORDER BY status = 'held' DESC, ";
    // A prepared list is stored within one millisecond: the order of insertion breaks ties.
    sql += ordering == QueueOrdering::Newest ? "created_at DESC, rowid DESC"
                                             : "created_at ASC, rowid ASC";
    std::vector<QueueItem> items;
    for (const auto& row : rows(sql, json::object())) {
        // A row that cannot be mapped is left out, so one bad row does not fail the whole listing.
        if (auto item = detail::queueItemFromRow(row)) {
            items.push_back(std::move(*item));
        }
    }
    return items;
}

std::optional<QueueItem> SQLiteStore::getLiveItem() {
    std::lock_guard guard(lock);
    auto result =
        rows("SELECT * FROM queue_items WHERE status = 'live' ORDER BY sent_at DESC LIMIT 1",
             json::object());
    if (result.empty()) {
        return std::nullopt;
    }
    return detail::queueItemFromRow(result.front());
}

std::optional<QueueItem> SQLiteStore::updateQueueItem(const std::string& id,
                                                      const std::optional<std::string>& tableNumber,
                                                      const std::optional<std::string>& message,
                                                      const PhotoUpdate& photoAssetId,
                                                      const std::optional<CardLayout>& layout) {
    std::lock_guard guard(lock);
    // The read belongs to the transaction too, so the old photo compared below is still the stored
    // one when the links are written.
    detail::Transaction write(_db.get());
    auto stored = readQueueItem(id);
    if (!stored) {
        // Leaving without commit rolls back a transaction that has changed nothing.
        return std::nullopt;
    }
    // An absent update keeps the stored photo, and the other absent fields fall back to their
    // stored values in the same way.
    std::optional<std::string> newPhoto = photoAssetId ? *photoAssetId : stored->photoAssetId;
    run(R"SQL(UPDATE queue_items
SET table_number = @table_number, message = @message, photo_asset_id = @photo_asset_id,
    layout = @layout, updated_at = @updated_at
WHERE id = @id)SQL",
        {{"table_number", tableNumber.value_or(stored->tableNumber)},
         {"message", message.value_or(stored->message)},
         {"photo_asset_id", normalize(newPhoto)},
         {"layout", toText(layout.value_or(stored->layout))},
         {"updated_at", nowTimestamp()},
         {"id", id}});
    // Changing photo p1 to p2 detaches p1 here and attaches p2 below; removing p1 does only the
    // first. With the photo unchanged this is skipped, and the attach below repeats the same
    // value.
    if (stored->photoAssetId && newPhoto != stored->photoAssetId) {
        attachPhoto(*stored->photoAssetId, std::nullopt);
    }
    if (newPhoto) {
        attachPhoto(*newPhoto, id);
    }
    write.commit();
    auto reread = readQueueItem(id);
    return reread ? reread : stored;
}

std::optional<QueueItem>
SQLiteStore::markQueueItemLive(const std::string& id, std::int64_t slotOffset,
                               std::int64_t wallClip, std::int64_t screenClip,
                               const std::string& expiresAt, const SurfaceSet& surfaces) {
    std::lock_guard guard(lock);
    std::string now = nowTimestamp();
    // Does not look at the current status: any item with this id becomes live, and an earlier
    // error is cleared. Callers that care about the state must check it beforehand.
    auto changed = run(R"SQL(UPDATE queue_items
SET status = 'live', sent_at = @sent_at, active_slot = @active_slot,
    active_wall_clip = @active_wall_clip, active_screen_clip = @active_screen_clip,
    expires_at = @expires_at, last_error = NULL, updated_at = @updated_at,
    live_surfaces = @live_surfaces
WHERE id = @id)SQL",
                       {{"sent_at", now},
                        {"active_slot", slotOffset},
                        {"active_wall_clip", wallClip},
                        {"active_screen_clip", screenClip},
                        {"expires_at", expiresAt},
                        {"updated_at", now},
                        {"live_surfaces", liveSurfacesColumn(surfaces)},
                        {"id", id}});
    if (changed == 0) {
        return std::nullopt;
    }
    return readQueueItem(id);
}

std::optional<QueueItem> SQLiteStore::setLiveSurfaces(const std::string& id,
                                                      const SurfaceSet& surfaces) {
    std::lock_guard guard(lock);
    // The status condition is part of the update itself, so an item that has just ended is left
    // alone and the caller gets no value.
    auto changed = run(R"SQL(UPDATE queue_items
SET live_surfaces = @live_surfaces, updated_at = @updated_at
WHERE id = @id AND status = 'live')SQL",
                       {{"live_surfaces", liveSurfacesColumn(surfaces)},
                        {"updated_at", nowTimestamp()},
                        {"id", id}});
    if (changed == 0) {
        return std::nullopt;
    }
    return readQueueItem(id);
}

std::vector<QueueItem> SQLiteStore::listShownItems(std::int64_t limit) {
    std::shared_lock handle(handleLock);
    std::vector<QueueItem> items;
    for (const auto& row :
         rows("SELECT * FROM queue_items WHERE status IN ('expired', 'canceled')\n"
              "ORDER BY updated_at DESC, id LIMIT @limit",
              {{"limit", limit}})) {
        if (auto item = detail::queueItemFromRow(row)) {
            items.push_back(std::move(*item));
        }
    }
    return items;
}

std::optional<QueueItem>
SQLiteStore::restoreQueueItem(const std::string& id, QueueItemStatus from, QueueItemStatus to,
                              const std::optional<std::string>& lastError) {
    std::lock_guard guard(lock);
    // Moves the item only if it is still in the from state, with check and change in one
    // statement. Slot, clips and expiry stay as they are, unlike in markQueueItemStatus. No value
    // means an unknown id or another state.
    auto changed = run(R"SQL(UPDATE queue_items
SET status = @to, last_error = @last_error, updated_at = @updated_at
WHERE id = @id AND status = @from)SQL",
                       {{"to", toText(to)},
                        {"from", toText(from)},
                        {"last_error", normalize(lastError)},
                        {"updated_at", nowTimestamp()},
                        {"id", id}});
    if (changed == 0) {
        return std::nullopt;
    }
    return readQueueItem(id);
}

std::optional<QueueItem> SQLiteStore::setLiveExpiry(const std::string& id,
                                                    const std::string& expiresAt) {
    std::lock_guard guard(lock);
    // Limited to live items, so a late extension cannot put an expiry back on an item whose status
    // change has cleared it.
    auto changed = run(R"SQL(UPDATE queue_items
SET expires_at = @expires_at, updated_at = @updated_at
WHERE id = @id AND status = 'live')SQL",
                       {{"expires_at", expiresAt}, {"updated_at", nowTimestamp()}, {"id", id}});
    if (changed == 0) {
        return std::nullopt;
    }
    return readQueueItem(id);
}

std::optional<QueueItem>
SQLiteStore::markQueueItemStatus(const std::string& id, QueueItemStatus status,
                                 const std::optional<std::string>& lastError,
                                 std::optional<QueueItemStatus> from) {
    std::lock_guard guard(lock);
    // Leaving the live state clears slot, clips and expiry; sent_at and live_surfaces stay. An
    // absent from binds NULL and makes the condition true for any status, while a given one must
    // match. Both uses of @from are one parameter, bound once.
    auto changed = run(R"SQL(UPDATE queue_items
SET status = @status, updated_at = @updated_at, last_error = @last_error,
    active_slot = NULL, active_wall_clip = NULL, active_screen_clip = NULL, expires_at = NULL
WHERE id = @id AND (@from IS NULL OR status = @from))SQL",
                       {{"status", toText(status)},
                        {"updated_at", nowTimestamp()},
                        {"last_error", normalize(lastError)},
                        {"id", id},
                        {"from", from ? json(toText(*from)) : json(nullptr)}});
    if (changed == 0) {
        return std::nullopt;
    }
    return readQueueItem(id);
}

std::optional<CardPaths> SQLiteStore::getCardPaths(const std::string& id) {
    std::lock_guard guard(lock);
    auto result =
        rows("SELECT card_key, wall_card_path, screen_card_path FROM queue_items WHERE id = @id",
             {{"id", id}});
    if (result.empty()) {
        return std::nullopt;
    }
    const SqlRow& row = result.front();
    // NULL columns have no entry in the row, so a missing entry means the value was never stored.
    auto textOf = [&row](const char* column) -> std::optional<std::string> {
        auto it = row.find(column);
        if (it == row.end() || !it->second.is_string()) {
            return std::nullopt;
        }
        return it->second.get<std::string>();
    };
    auto key = textOf("card_key");
    auto wall = textOf("wall_card_path");
    auto screen = textOf("screen_card_path");
    // The key and both paths count only as a set; an item with one of them missing is treated as
    // having no cards.
    if (!key || !wall || !screen) {
        return std::nullopt;
    }
    return CardPaths{*key, resolveMovedPath(*wall, _assetFolders),
                     resolveMovedPath(*screen, _assetFolders)};
}

void SQLiteStore::setCardPaths(const std::string& id, const CardPaths& paths,
                               std::optional<std::int64_t> wallLetterHeight) {
    std::lock_guard guard(lock);
    // Leaves updated_at alone, so saving cards does not reorder the listing of shown items. An
    // absent letter height overwrites an earlier one with NULL, and an unknown id changes nothing
    // and raises no error.
    run(R"SQL(UPDATE queue_items
SET card_key = @key, wall_card_path = @wall, screen_card_path = @screen,
    wall_letter_height = @height
WHERE id = @id)SQL",
        {{"key", paths.key},
         {"wall", paths.wall},
         {"screen", paths.screen},
         {"height", normalize(wallLetterHeight)},
         {"id", id}});
}

std::optional<std::string> SQLiteStore::findItemIdByCardKey(const std::string& key) {
    std::lock_guard guard(lock);
    // Several items may share a card key; the one updated last is chosen. The "?" is bound by
    // position, as in setLastSlotOffset.
    auto value = scalar("SELECT id FROM queue_items WHERE card_key = ? ORDER BY updated_at DESC "
                        "LIMIT 1",
                        {{"k", key}});
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

PhotoAsset SQLiteStore::createPhotoAsset(const PhotoAsset& asset) {
    std::lock_guard guard(lock);
    // A new photo starts unattached; attachPhoto sets the link once an item uses it. A repeated id
    // breaks the primary key and fails the call.
    run(R"SQL(INSERT INTO photo_assets (
  id, original_filename, storage_filename, mime_type, size_bytes,
  width, height, local_original_path, local_display_path, local_thumbnail_path,
  created_at, attached_to_queue_item_id
) VALUES (
  @id, @original_filename, @storage_filename, @mime_type, @size_bytes,
  @width, @height, @local_original_path, @local_display_path, @local_thumbnail_path,
  @created_at, NULL
))SQL",
        {{"id", asset.id},
         {"original_filename", asset.originalFilename},
         {"storage_filename", asset.storageFilename},
         {"mime_type", asset.mimeType},
         {"size_bytes", asset.sizeBytes},
         {"width", normalize(asset.width)},
         {"height", normalize(asset.height)},
         {"local_original_path", asset.localOriginalPath},
         {"local_display_path", normalize(asset.localDisplayPath)},
         {"local_thumbnail_path", normalize(asset.localThumbnailPath)},
         {"created_at", asset.createdAt}});
    return asset;
}

std::set<std::string> SQLiteStore::photoFileNames() {
    std::lock_guard guard(lock);
    std::set<std::string> names;
    for (const auto& row : rows("SELECT local_original_path, local_display_path, "
                                "local_thumbnail_path FROM photo_assets",
                                json::object())) {
        for (const auto& [column, value] : row) {
            if (value.is_string()) {
                // Only the last path component is kept, so /a/b/p.jpg gives p.jpg and names still
                // match after a folder has moved. The set merges a name used by more than one
                // column or photo.
                names.insert(std::filesystem::path(value.get<std::string>()).filename().string());
            }
        }
    }
    return names;
}

std::optional<PhotoAsset> SQLiteStore::getPhotoAsset(const std::string& id) {
    std::lock_guard guard(lock);
    auto result = rows("SELECT * FROM photo_assets WHERE id = @id", {{"id", id}});
    if (result.empty()) {
        return std::nullopt;
    }
    auto asset = detail::photoAssetFromRow(result.front());
    if (asset) {
        // The paths are resolved in the returned copy only; the row keeps its text. Display and
        // thumbnail paths may be absent and then stay absent.
        asset->localOriginalPath = resolveMovedPath(asset->localOriginalPath, _assetFolders);
        for (auto* path : {&asset->localDisplayPath, &asset->localThumbnailPath}) {
            if (*path) {
                *path = resolveMovedPath(**path, _assetFolders);
            }
        }
    }
    return asset;
}

} // namespace ambertide
