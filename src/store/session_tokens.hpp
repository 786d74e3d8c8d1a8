#pragma once
// A signed-in session of the LAN as the store keeps it: never the token itself, only its SHA-256,
// and a fingerprint of the PIN it was issued under, so that a PIN changed since ends it. A plain
// value.

#include <string>

namespace ambertide {

struct SessionToken {
    std::string tokenHash;      // SHA-256 of the token, hexadecimal
    std::string role;           // which login issued it: "staff" or "vj"
    std::string pinFingerprint; // SHA-256 of the PIN it was issued under
    double issuedAt = 0;        // seconds since 1970
    double expiresAt = 0;       // seconds since 1970

    bool operator==(const SessionToken&) const = default;
};

} // namespace ambertide
