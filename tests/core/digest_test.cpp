/*
 * Checks sha256Hex against published SHA-256 test vectors, expecting lowercase hex.
 */
#include "core/digest.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

TEST(Digest, Sha256MatchesTheStandardsVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& [bytes, digest] : cases) {
        EXPECT_EQ(sha256Hex(bytes), digest) << bytes;
    }
    // A single NUL byte is input too: the length must come from the string's size, not from the
    // first terminator.
    EXPECT_NE(sha256Hex(std::string("\0", 1)), sha256Hex(""));
}

} // namespace
} // namespace ambertide
