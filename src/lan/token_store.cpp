/*
 * Issues login tokens, checks them and forgets them. The map in memory decides what is accepted;
 * the database is read once at construction and afterwards only written, so a failing write does
 * not change an answer. A token passes while its PIN fingerprint matches and its time is not over,
 * both judged against the PIN and lifetime given with each call.
 */
#include "lan/token_store.hpp"

#include "core/digest.hpp"
#include "core/ids.hpp"

#include <algorithm>
#include <iostream>
#include <vector>

namespace ambertide {

namespace {

constexpr double SWEEP_EVERY_SECONDS = 60;

} // namespace

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Differences are gathered over the full length instead of returning at the first one; a
    // single unequal byte leaves a bit set.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

TokenStore::TokenStore(std::string tokenRole, std::shared_ptr<SQLiteStore> sessions)
    : role(std::move(tokenRole)), store(std::move(sessions)) {
    // If reading fails, the entries not yet taken over are missing from memory, and their tokens
    // are not accepted.
    keep([&] {
        for (SessionToken& session : store->listSessionTokens(role)) {
            _issued[std::move(session.tokenHash)] = {std::move(session.pinFingerprint),
                                                     session.issuedAt, session.expiresAt};
        }
    });
}

template <typename Work> void TokenStore::keep(Work work) const {
    if (!store) {
        return;
    }
    try {
        work();
    } catch (const std::exception& error) {
        std::cerr << "[LAN] the sessions could not be stored: " << error.what() << "\n";
    }
}

std::string TokenStore::fingerprintOf(const std::string& pin) {
    // The fixed prefix keeps a PIN's hash apart from the plain hash of the same text, which is the
    // form used for tokens.
    return sha256Hex("ambertide PIN\n" + pin);
}

std::string TokenStore::issue(const std::string& pin, double nowSeconds, double lifetimeSeconds) {
    // The plain token exists only here and in the return value; the map and the store receive its
    // hash.
    std::string token = newUUID();
    SessionToken session{sha256Hex(token), role, fingerprintOf(pin), nowSeconds,
                         nowSeconds + lifetimeSeconds};
    {
        std::lock_guard hold(lock);
        _issued[session.tokenHash] = {session.pinFingerprint, session.issuedAt, session.expiresAt};
    }
    keep([&] { store->saveSessionToken(session); });
    return token;
}

std::optional<double> TokenStore::validUntil(std::string_view token, const std::string& currentPin,
                                             double nowSeconds, double lifetimeSeconds) {
    const std::string hash = sha256Hex(token);
    const std::string fingerprint = fingerprintOf(currentPin);
    const auto end = [&](const Issued& issued) {
        // The earlier end wins. A token issued at 1000 for 600 seconds expires at 1600; a lifetime
        // of 300 now ends it at 1300, while one of 900 still ends it at 1600. Shortening the
        // setting therefore reaches old tokens, and lengthening it does not.
        return std::min(issued.expiresAt, issued.issuedAt + lifetimeSeconds);
    };
    const auto over = [&](const Issued& issued) {
        return issued.pinFingerprint != fingerprint || nowSeconds >= end(issued);
    };
    std::optional<double> until;
    bool sweep = false;
    {
        std::lock_guard hold(lock);
        if (const auto found = _issued.find(hash); found != _issued.end()) {
            if (over(found->second)) {
                _issued.erase(found);
            } else {
                until = end(found->second);
            }
        }
        // The sweep rides on whichever check comes first after the minute is up, even one for an
        // unknown token: a sweep at 1000 makes the next due from 1060.
        if (nowSeconds >= _nextSweep) {
            _nextSweep = nowSeconds + SWEEP_EVERY_SECONDS;
            std::erase_if(_issued, [&](const auto& entry) { return over(entry.second); });
            sweep = true;
        }
    }
    // Pruning waits until the lock is released, so that other requests are not held up by the
    // database.
    if (sweep) {
        keep([&] { store->pruneSessionTokens(role, fingerprint, nowSeconds, lifetimeSeconds); });
    }
    return until;
}

std::size_t TokenStore::heldCount(const std::string& currentPin, double nowSeconds,
                                  double lifetimeSeconds) {
    const std::string fingerprint = fingerprintOf(currentPin);
    std::lock_guard hold(lock);
    // This repeats the test of validUntil, inverted, without erasing; the two must change together
    // or the count will disagree with what is accepted.
    return static_cast<std::size_t>(
        std::count_if(_issued.begin(), _issued.end(), [&](const auto& entry) {
            const Issued& issued = entry.second;
            return issued.pinFingerprint == fingerprint &&
                   nowSeconds < std::min(issued.expiresAt, issued.issuedAt + lifetimeSeconds);
        }));
}

void TokenStore::revokeOthers(const std::string& currentPin) {
    const std::string fingerprint = fingerprintOf(currentPin);
    {
        std::lock_guard hold(lock);
        std::erase_if(
            _issued, [&](const auto& entry) { return entry.second.pinFingerprint != fingerprint; });
    }
    // Memory goes first, so the tokens stop working even when the store fails. Rows left behind
    // and read back later still fail validUntil by their fingerprint.
    keep([&] { store->revokeSessionTokens(role, fingerprint); });
}

} // namespace ambertide
