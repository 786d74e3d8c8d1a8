// The LAN's sessions in the store: one row per token, by its hash.
#include "store/sqlite_store.hpp"

namespace ambertide {

using detail::SqlRow;
using json = nlohmann::json;

// On a key conflict the old row is deleted and a new one inserted, so the renewed session can take
// a new place in the rowid order that listSessionTokens() uses.
void SQLiteStore::saveSessionToken(const SessionToken& session) {
    std::lock_guard guard(lock);
    run("INSERT OR REPLACE INTO lan_sessions(token_hash, role, pin_fingerprint, issued_at, "
        "expires_at) VALUES(@h, @r, @p, @i, @e)",
        {{"h", session.tokenHash},
         {"r", session.role},
         {"p", session.pinFingerprint},
         {"i", session.issuedAt},
         {"e", session.expiresAt}});
}

// No expiry test is made here: rows past their time are listed until pruneSessionTokens() removes
// them. A NULL column makes get() throw instead of being skipped.
std::vector<SessionToken> SQLiteStore::listSessionTokens(const std::string& role) {
    std::lock_guard guard(lock);
    std::vector<SessionToken> sessions;
    for (const SqlRow& row :
         rows("SELECT token_hash, role, pin_fingerprint, issued_at, expires_at FROM lan_sessions "
              "WHERE role = @r ORDER BY rowid",
              {{"r", role}})) {
        sessions.push_back({row.at("token_hash").get<std::string>(),
                            row.at("role").get<std::string>(),
                            row.at("pin_fingerprint").get<std::string>(),
                            row.at("issued_at").get<double>(), row.at("expires_at").get<double>()});
    }
    return sessions;
}

// Deletes the role's sessions issued under any other fingerprint; those of other roles stay.
void SQLiteStore::revokeSessionTokens(const std::string& role,
                                      const std::string& keptPinFingerprint) {
    std::lock_guard guard(lock);
    run("DELETE FROM lan_sessions WHERE role = @r AND pin_fingerprint != @p",
        {{"r", role}, {"p", keptPinFingerprint}});
}

void SQLiteStore::pruneSessionTokens(const std::string& role, const std::string& keptPinFingerprint,
                                     double nowSeconds, double lifetimeSeconds) {
    std::lock_guard guard(lock);
    // A session must pass both time limits. Issued at 1000 with a lifetime of 3600, it is deleted
    // at 4600 even if its stored expiry is 9000, so a shortened lifetime also ends sessions issued
    // earlier. Both comparisons include the exact moment of expiry.
    run("DELETE FROM lan_sessions WHERE role = @r AND (pin_fingerprint != @p OR expires_at <= @n "
        "OR issued_at + @l <= @n)",
        {{"r", role}, {"p", keptPinFingerprint}, {"n", nowSeconds}, {"l", lifetimeSeconds}});
}

} // namespace ambertide
