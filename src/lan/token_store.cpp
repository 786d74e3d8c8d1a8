#include "lan/token_store.hpp"

#include "core/ids.hpp"

#include <algorithm>

namespace ambertide {

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

std::string TokenStore::issue(const std::string& pin, double nowSeconds) {
    std::string token = newUUID();
    std::lock_guard hold(lock);
    _issued.push_back({token, pin, nowSeconds});
    return token;
}

std::optional<double> TokenStore::validUntil(std::string_view token, const std::string& currentPin,
                                             double nowSeconds, double lifetimeSeconds) {
    std::lock_guard hold(lock);
    std::erase_if(_issued, [&](const Issued& issued) {
        return nowSeconds >= issued.issuedAt + lifetimeSeconds || issued.pin != currentPin;
    });
    std::optional<double> until;
    for (const Issued& issued : _issued) {
        if (constantTimeEquals(issued.token, token)) {
            until = issued.issuedAt + lifetimeSeconds;
        }
    }
    return until;
}

std::size_t TokenStore::heldCount(const std::string& currentPin, double nowSeconds,
                                  double lifetimeSeconds) {
    std::lock_guard hold(lock);
    return static_cast<std::size_t>(
        std::count_if(_issued.begin(), _issued.end(), [&](const Issued& issued) {
            return nowSeconds < issued.issuedAt + lifetimeSeconds && issued.pin == currentPin;
        }));
}

void TokenStore::revokeOthers(const std::string& currentPin) {
    std::lock_guard hold(lock);
    std::erase_if(_issued, [&](const Issued& issued) { return issued.pin != currentPin; });
}

} // namespace ambertide
