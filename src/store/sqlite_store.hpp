#pragma once
// The one SQLite database of the show: queue items, photo assets, configuration and the last
// slot offset. Owned by the coordinator; safe from any thread: every operation but
// listQueueItems holds the store lock for its whole duration, and the store never calls out
// while holding it (lock order: show state before store). An operation that writes several
// statements lands whole or not at all.

#include "core/config.hpp"
#include "core/records.hpp"
#include "store/session_tokens.hpp"
#include "store/sqlite_statement.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace ambertide {

// Outer absent: leave the photo unchanged; inner absent: remove it; else attach that photo.
using PhotoUpdate = std::optional<std::optional<std::string>>;

class SQLiteStore {
public:
    // Opens or creates the database and seeds the configuration.
    explicit SQLiteStore(const std::string& path);
    ~SQLiteStore();
    SQLiteStore(const SQLiteStore&) = delete;
    SQLiteStore& operator=(const SQLiteStore&) = delete;

    // Closes without waiting for unfinished statements; later operations fail.
    void close();

    const std::string& path() const { return dbPath; }

    AppConfig getConfig();
    AppConfig updateConfig(const nlohmann::json& patch);
    // The configuration rows as stored, without defaults or imposed paths.
    nlohmann::json storedConfig();
    // Imposed at every configuration read, never stored.
    void setPathOverride(const std::string& key, const std::string& value);
    // The data directory's current cards, uploads, processed and thumbnails folders: card and
    // photo paths read back are found there when their stored ones are gone (a moved show).
    // The rows keep what was stored.
    void setAssetFolders(std::vector<std::string> folders);
    std::optional<std::int64_t> getLastSlotOffset();
    void setLastSlotOffset(std::int64_t offset);

    // A phone message may start held for approval, with the flagged words it contains.
    QueueItem createQueueItem(const std::string& tableNumber, const std::string& message,
                              const std::optional<std::string>& photoAssetId, CardLayout layout,
                              QueueItemStatus status = QueueItemStatus::Queued,
                              const std::vector<std::string>& flaggedWords = {},
                              MessageSource source = MessageSource::Desk);
    std::optional<QueueItem> getQueueItem(const std::string& id);
    // Held items first, then the rest in the ordering. Runs without the store lock, on the
    // connection's serialized mode.
    std::vector<QueueItem> listQueueItems(QueueOrdering ordering);
    std::optional<QueueItem> getLiveItem();
    std::optional<QueueItem> updateQueueItem(const std::string& id,
                                             const std::optional<std::string>& tableNumber,
                                             const std::optional<std::string>& message,
                                             const PhotoUpdate& photoAssetId,
                                             const std::optional<CardLayout>& layout);
    std::optional<QueueItem> markQueueItemLive(const std::string& id, std::int64_t slotOffset,
                                               std::int64_t wallClip, std::int64_t screenClip,
                                               const std::string& expiresAt,
                                               const SurfaceSet& surfaces = SurfaceSet::both());
    // The surfaces a live item is still on; absent unless the item is live.
    std::optional<QueueItem> setLiveSurfaces(const std::string& id, const SurfaceSet& surfaces);
    // Expired and canceled items, the most recently ended first.
    std::vector<QueueItem> listShownItems(std::int64_t limit);
    // Moves the item from status `from` back to `to` with its error; none when it is not `from`.
    std::optional<QueueItem> restoreQueueItem(const std::string& id, QueueItemStatus from,
                                              QueueItemStatus to,
                                              const std::optional<std::string>& lastError);
    // A new clear time for the item while it is live; none for any other item.
    std::optional<QueueItem> setLiveExpiry(const std::string& id, const std::string& expiresAt);
    // `status` is queued (an approved held item), canceled, expired, deleted or failed.
    // With `from`, only an item in that status changes; absent when none did.
    std::optional<QueueItem>
    markQueueItemStatus(const std::string& id, QueueItemStatus status,
                        const std::optional<std::string>& lastError,
                        std::optional<QueueItemStatus> from = std::nullopt);
    std::optional<CardPaths> getCardPaths(const std::string& id);
    // The wall's letter height belongs to these cards: without one it is unknown again.
    void setCardPaths(const std::string& id, const CardPaths& paths,
                      std::optional<std::int64_t> wallLetterHeight = std::nullopt);
    std::optional<std::string> findItemIdByCardKey(const std::string& key);

    PhotoAsset createPhotoAsset(const PhotoAsset& asset);
    std::optional<PhotoAsset> getPhotoAsset(const std::string& id);
    // The file names (without folders) of every photo asset's original, display and thumbnail.
    std::set<std::string> photoFileNames();

    // Every item of the show, whatever its status, oldest first.
    std::vector<QueueItem> listAllQueueItems();

    // The saved message templates, in the operator's order.
    std::vector<std::string> listTemplates();
    void replaceTemplates(const std::vector<std::string>& texts);

    // The LAN's signed-in sessions (session_tokens.cpp), kept across restarts.
    void saveSessionToken(const SessionToken& session);
    std::vector<SessionToken> listSessionTokens(const std::string& role);
    // Removes the sessions of the role issued under another PIN than `keptPinFingerprint`.
    void revokeSessionTokens(const std::string& role, const std::string& keptPinFingerprint);
    // Removes those, and the ones over at `nowSeconds`: past their expiry, or issued
    // `lifetimeSeconds` ago or longer.
    void pruneSessionTokens(const std::string& role, const std::string& keptPinFingerprint,
                            double nowSeconds, double lifetimeSeconds);

private:
    // Columns newer than the tables of older databases.
    void addLaterColumns();
    void ensureBaseConfig();
    // A new database, or one from before templates, starts with two examples.
    void ensureTemplates();
    nlohmann::json readStoredConfig();
    AppConfig readConfig();
    std::optional<QueueItem> readQueueItem(const std::string& id);

    // Statement execution; callers hold the store lock, or the handle lock for listing.
    std::vector<detail::SqlRow> rows(const std::string& sql, const detail::SqlParams& params);
    std::int64_t run(const std::string& sql, const detail::SqlParams& params);
    std::optional<nlohmann::json> scalar(const std::string& sql, const detail::SqlParams& params);
    // Attaches the photo to the item, or detaches it without one.
    void attachPhoto(const std::string& photoId, const std::optional<std::string>& itemId);

    std::mutex lock;
    // Guards the handle itself, so that listing without the store lock never races close.
    std::shared_mutex handleLock;
    detail::DatabaseHandle _db;
    std::string dbPath;
    std::map<std::string, std::string> _pathOverrides;
    std::vector<std::string> _assetFolders;
};

} // namespace ambertide
