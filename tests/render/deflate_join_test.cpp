/*
 * Checks that separately compressed raw deflate pieces and runs of zeros can be appended to one
 * string and still inflate as a single stream. Test data comes from pattern, goes through zlib in
 * deflated and is joined by the functions under test; inflated then turns the result back for
 * comparison with the plain bytes gathered alongside. The last test compares a computed checksum
 * of zeros with zlib's own.
 */
#include "render/deflate_join.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace ambertide::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A complete raw deflate stream, as a whole-buffer compressor writes it: ends in a final block.
Bytes deflated(const Bytes& data, int level, int strategy) {
    z_stream z{};
    // Negative window bits make zlib write bare deflate blocks, with no zlib header or checksum
    // around them.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes inflated(const std::string& stream) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    // Room for 4 MiB. The joined test data comes to 2,757,672 bytes, so one inflate call with
    // Z_FINISH can reach the end; larger pieces may need a larger buffer.
    Bytes out(1 << 22);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the final block";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

Bytes pattern(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto h = static_cast<std::uint32_t>(i * 2654435761u) ^ seed;
        // Seeds divisible by three give scattered bytes. The others give runs of seven equal bytes
        // with values from 0 to 31: seed 4 starts with seven fours.
        bytes[i] = static_cast<std::uint8_t>(seed % 3 == 0 ? h >> 13 : (i / 7 + seed) & 0x1F);
    }
    return bytes;
}

TEST(DeflateJoin, PiecesAndZeroRunsFormOneStream) {
    // Stored, fixed-code, Huffman-only and dynamic blocks, pieces of one and of many blocks,
    // ending on every bit of a byte, between runs of zeros.
    const struct {
        std::size_t size;
        int level;
        int strategy;
    } PIECES[] = {
        {1, 6, Z_DEFAULT_STRATEGY}, {300, 0, Z_DEFAULT_STRATEGY},    {5000, 6, Z_FIXED},
        {7000, 1, Z_HUFFMAN_ONLY},  {200000, 6, Z_DEFAULT_STRATEGY}, {90000, 9, Z_DEFAULT_STRATEGY},
        {40000, 1, Z_RLE},
    };
    std::string stream;
    Bytes expected;
    std::uint32_t seed = 0;
    for (const auto& piece : PIECES) {
        for (std::size_t extra = 0; extra < 8; ++extra, ++seed) {
            const Bytes data = pattern(piece.size + extra, seed);
            const Bytes compressed = deflated(data, piece.level, piece.strategy);
            ASSERT_TRUE(appendContinuable(stream, compressed.data(), compressed.size()))
                << piece.size + extra;
            expected.insert(expected.end(), data.begin(), data.end());
            appendZeroRun(stream, 1 + extra * 97);
            expected.insert(expected.end(), 1 + extra * 97, 0);
        }
    }
    // This goes in as whole bytes, so it is read correctly only if the last zero run left the
    // stream on a byte boundary.
    stream.append("\x03\x00", 2); // final block, fixed codes, nothing in it
    EXPECT_TRUE(inflated(stream) == expected);
}

TEST(DeflateJoin, IncompleteStreamIsRefused) {
    const Bytes compressed = deflated(pattern(20000, 4), 6, Z_DEFAULT_STRATEGY);
    std::string stream = "kept";
    EXPECT_FALSE(appendContinuable(stream, compressed.data(), compressed.size() / 2));
    EXPECT_FALSE(appendContinuable(stream, compressed.data(), 0));
    EXPECT_EQ(stream, "kept");
}

TEST(DeflateJoin, AdlerOfZeros) {
    // Zeros leave the low half of Adler-32 at 1, and the high half becomes the count modulo 65521:
    // 65520 gives 0xFFF00001, while 65521 wraps round to 1.
    for (const std::size_t count : {0u, 1u, 65520u, 65521u, 200000u}) {
        const Bytes zeros(count, 0);
        EXPECT_EQ(adlerOfZeros(count), adler32(1, zeros.data(), static_cast<uInt>(count))) << count;
    }
}

} // namespace
} // namespace ambertide::detail
