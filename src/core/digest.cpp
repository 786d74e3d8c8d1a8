/*
 * Hashes a byte string with OpenSSL's one-shot digest call and spells the result as hex text,
 * throwing when OpenSSL reports failure.
 */
#include "core/digest.hpp"

#include <array>
#include <openssl/evp.h>
#include <stdexcept>

namespace ambertide {

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        throw std::runtime_error("SHA-256 is unavailable");
    }
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so the byte 0x0a becomes "0a" and keeps its leading zero.
        hex += DIGITS[digest[i] >> 4];
        hex += DIGITS[digest[i] & 0x0f];
    }
    return hex;
}

} // namespace ambertide
