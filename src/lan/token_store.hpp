#pragma once
// The bearer tokens handed out by PIN logins since the program started, each tied to the staff
// PIN it was issued under and to its issue time. Safe from any thread: `lock` guards the entries
// only and no other lock is taken under it.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

// Equality that takes the same time wherever the texts differ (lengths are not secret).
bool constantTimeEquals(std::string_view a, std::string_view b);

class TokenStore {
public:
    // A fresh random token for a login that matched `pin` at `nowSeconds`.
    std::string issue(const std::string& pin, double nowSeconds);
    // Until when the token is accepted, when it was issued under `currentPin` less than
    // `lifetimeSeconds` ago; nothing otherwise. Every entry is compared, so the time taken tells
    // nothing about the tokens held; entries that can no longer pass are forgotten on the way.
    std::optional<double> validUntil(std::string_view token, const std::string& currentPin,
                                     double nowSeconds, double lifetimeSeconds);
    // How many tokens `validUntil` would accept now.
    std::size_t heldCount(const std::string& currentPin, double nowSeconds, double lifetimeSeconds);
    // Forgets every token issued under another PIN than `currentPin`.
    void revokeOthers(const std::string& currentPin);

private:
    struct Issued {
        std::string token;
        std::string pin;
        double issuedAt = 0;
    };

    std::mutex lock;
    std::vector<Issued> _issued;
};

} // namespace ambertide
