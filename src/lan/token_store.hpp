#pragma once
// The bearer tokens handed out by one PIN login, each tied to the PIN it was issued under and to
// its issue time and expiry. Only their SHA-256 is held, in memory by hash (a lookup costs the
// same however many phones signed in) and, given a store, in the show's database too, so that
// a restart keeps every phone signed in. Safe from any thread: `lock` guards the entries only;
// the store is written outside it.

#include "store/sqlite_store.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ambertide {

// Equality that takes the same time wherever the texts differ (lengths are not secret).
bool constantTimeEquals(std::string_view a, std::string_view b);

class TokenStore {
public:
    // The tokens of `role` kept in `store`, read back at once; none are kept without a store.
    TokenStore(std::string role, std::shared_ptr<SQLiteStore> store);

    // A fresh random token for a login that matched `pin` at `nowSeconds`, accepted for
    // `lifetimeSeconds`.
    std::string issue(const std::string& pin, double nowSeconds, double lifetimeSeconds);
    // Until when the token is accepted: while it was issued under `currentPin`, before its
    // expiry and less than `lifetimeSeconds` ago; nothing otherwise. Tokens that can no longer
    // pass are forgotten: this one at once, the others every minute.
    std::optional<double> validUntil(std::string_view token, const std::string& currentPin,
                                     double nowSeconds, double lifetimeSeconds);
    // How many tokens `validUntil` would accept now.
    std::size_t heldCount(const std::string& currentPin, double nowSeconds, double lifetimeSeconds);
    // Forgets every token issued under another PIN than `currentPin`.
    void revokeOthers(const std::string& currentPin);

private:
    struct Issued {
        std::string pinFingerprint;
        double issuedAt = 0;
        double expiresAt = 0;
    };

    static std::string fingerprintOf(const std::string& pin);
    // Runs the store's work, reporting a failure instead of letting it end the request: the
    // tokens in memory still hold.
    template <typename Work> void keep(Work work) const;

    const std::string role;
    const std::shared_ptr<SQLiteStore> store;
    std::mutex lock;
    std::unordered_map<std::string, Issued> _issued; // by the token's SHA-256
    double _nextSweep = 0;
};

} // namespace ambertide
