/*
 * Walks a raw deflate stream block by block, discarding the symbols it decodes, to learn where the
 * last block begins and ends. findFinalBlock reads each block header, then either jumps over
 * stored bytes or has two Huffman codes built, fixed or from the block's own description, which
 * skipCodes follows to the end of the block. One BitReader carries the position through all of
 * this, so fields must be taken in stream order. Reading past the end yields zeros instead of
 * failing, but the position still advances, and the overrun checks turn that into nullopt.
 */
#include "render/deflate_blocks.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace ambertide::detail {

namespace {

// Deflate fills each byte from its lowest bit up, so the first byte has to land in the lowest bits
// of the word.
static_assert(std::endian::native == std::endian::little, "the bit reader loads words as is");

constexpr int MAX_BITS = 15;
constexpr int TABLE_BITS = 10;

class BitReader {
public:
    BitReader(const std::uint8_t* bytes, std::size_t count) : data(bytes), size(count) {}

    // The next `count` (at most 32) bits, first bit lowest, not consumed; zeros past the end.
    std::uint32_t peek(int count) const {
        const std::size_t byte = position / 8;
        std::uint64_t word = 0;
        // The shift below drops at most 7 bits, leaving 57 of 64, enough for the 32 a caller may
        // ask for. Near the end only the remaining bytes are copied and the rest of the word stays
        // zero.
        if (byte + 8 <= size) {
            std::memcpy(&word, data + byte, 8);
        } else if (byte < size) {
            std::memcpy(&word, data + byte, size - byte);
        }
        return static_cast<std::uint32_t>((word >> (position % 8)) &
                                          ((std::uint64_t{1} << count) - 1));
    }
    std::uint32_t take(int count) {
        const std::uint32_t value = peek(count);
        position += static_cast<std::size_t>(count);
        return value;
    }
    void skip(std::size_t count) { position += count; }
    void align() { position = (position + 7) / 8 * 8; }
    // Only consumed bits count: a table lookup may peek 10 bits with 3 left, as long as the code
    // found fits in those 3. Ending exactly on the last bit is no overrun.
    bool overrun() const { return position > size * 8; }
    std::size_t bit() const { return position; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

// A canonical Huffman code: a table on the next TABLE_BITS bits for the short codes (entries of
// symbol << 4 | length, 0 for none), the counts per length for the rare longer ones.
class HuffmanCode {
public:
    bool build(const std::uint8_t* lengths, int count) {
        counts.fill(0);
        for (int s = 0; s < count; ++s) {
            ++counts[lengths[s]];
        }
        counts[0] = 0;
        // Codes still free at each length: lengths {2, 1, 3, 3} leave 1, 1, then 0. A remainder
        // above 0 is accepted, since a block may use one distance or none; decode returns -1 for
        // the gaps.
        int left = 1;
        for (int length = 1; length <= MAX_BITS; ++length) {
            left = left * 2 - counts[length];
            if (left < 0) {
                return false; // more codes than the lengths allow
            }
        }
        std::array<std::uint16_t, MAX_BITS + 2> offsets{};
        for (int length = 1; length <= MAX_BITS; ++length) {
            offsets[length + 1] = static_cast<std::uint16_t>(offsets[length] + counts[length]);
        }
        // Sorts the symbols by code length, then by value, which is canonical order: {2, 1, 3, 3}
        // gives 1, 0, 2, 3. Unused symbols stay out.
        for (int s = 0; s < count; ++s) {
            if (lengths[s] != 0) {
                symbols[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
            }
        }
        table.fill(0);
        unsigned code = 0;
        int index = 0;
        for (int length = 1; length <= TABLE_BITS; ++length) {
            for (int k = 0; k < counts[length]; ++k, ++code, ++index) {
                const auto entry = static_cast<std::uint16_t>(symbols[index] << 4 | length);
                // The stream's first bit is the lowest bit of the index, so the code goes in
                // reversed, once for each value of the bits after it: "10" fills 1, 5, 9 and so
                // on, 256 entries.
                for (unsigned at = reversedBits(code, length); at < table.size();
                     at += 1u << length) {
                    table[at] = entry;
                }
            }
            code <<= 1;
        }
        return true;
    }

    // The next symbol, or -1 where no code matches.
    int decode(BitReader& in) const {
        const std::uint16_t entry = table[in.peek(TABLE_BITS)];
        if (entry != 0) {
            in.skip(entry & 15u);
            return entry >> 4;
        }
        // A longer code, read a bit at a time in canonical order.
        int code = 0;
        // `first` is the lowest code of the current length and `index` the number of shorter
        // codes. With lengths {2, 1, 3, 3}, the bits 110 reach length 3 with code 6, first 6 and
        // index 2, hence symbols[2], which is 2.
        int first = 0;
        int index = 0;
        for (int length = 1; length <= MAX_BITS; ++length) {
            code |= static_cast<int>(in.take(1));
            if (code - counts[length] < first) {
                return symbols[index + code - first];
            }
            index += counts[length];
            first = (first + counts[length]) * 2;
            code <<= 1;
        }
        return -1;
    }

private:
    std::array<std::uint16_t, 1 << TABLE_BITS> table{};
    std::array<int, MAX_BITS + 1> counts{};
    std::array<std::uint16_t, 288> symbols{};
};

// Indexed by symbol - 257: symbol 265 reads entry 8 and skips one extra bit.
constexpr std::uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The codes of one block up to and with its end-of-block code.
bool skipCodes(BitReader& in, const HuffmanCode& literals, const HuffmanCode& distances) {
    for (;;) {
        const int symbol = literals.decode(in);
        // Zeros past the end can decode as valid symbols without limit, so this check is also what
        // ends the loop on a truncated stream. It comes before the end-of-block test so that a 256
        // made of such zeros is refused.
        if (symbol < 0 || symbol > 285 || in.overrun()) {
            return false;
        }
        if (symbol == 256) {
            return true;
        }
        if (symbol > 256) {
            in.skip(LENGTH_EXTRA[symbol - 257]);
            const int distance = distances.decode(in);
            if (distance < 0 || distance > 29) {
                return false;
            }
            in.skip(DISTANCE_EXTRA[distance]);
        }
    }
}

bool readFixedCodes(HuffmanCode& literals, HuffmanCode& distances) {
    std::array<std::uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    // Symbols 286 and 287 are refused by skipCodes but still need lengths here: the 9-bit codes
    // start after all 8-bit ones, at (48 + 152) * 2 = 400, and would shift without them.
    std::fill(lengths.begin() + 280, lengths.end(), 8);
    std::array<std::uint8_t, 30> distanceLengths{};
    distanceLengths.fill(5);
    return literals.build(lengths.data(), 288) && distances.build(distanceLengths.data(), 30);
}

bool readDynamicCodes(BitReader& in, HuffmanCode& literals, HuffmanCode& distances) {
    const int literalCount = static_cast<int>(in.take(5)) + 257;
    const int distanceCount = static_cast<int>(in.take(5)) + 1;
    const int lengthCodeCount = static_cast<int>(in.take(4)) + 4;
    if (literalCount > 286 || distanceCount > 30) {
        return false;
    }
    // The order in which the lengths are sent; those beyond lengthCodeCount stay 0, meaning
    // unused.
    constexpr std::uint8_t ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> lengthCodeLengths{};
    for (int i = 0; i < lengthCodeCount; ++i) {
        lengthCodeLengths[ORDER[i]] = static_cast<std::uint8_t>(in.take(3));
    }
    HuffmanCode lengthCode;
    if (!lengthCode.build(lengthCodeLengths.data(), 19)) {
        return false;
    }
    // Both codes' lengths form one sequence, so a repeat may start in the literals and run on into
    // the distances.
    std::array<std::uint8_t, 286 + 30> lengths{};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = lengthCode.decode(in);
        if (symbol < 0 || in.overrun()) {
            return false;
        }
        if (symbol < 16) {
            lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        int repeat = 0;
        if (symbol == 16) {
            if (i == 0) {
                return false;
            }
            value = lengths[static_cast<std::size_t>(i - 1)];
            repeat = 3 + static_cast<int>(in.take(2));
        } else {
            repeat =
                symbol == 17 ? 3 + static_cast<int>(in.take(3)) : 11 + static_cast<int>(in.take(7));
        }
        // Checked before writing: `total` is at most 316, the size of the array.
        if (i + repeat > total) {
            return false;
        }
        for (; repeat > 0; --repeat) {
            lengths[static_cast<std::size_t>(i++)] = value;
        }
    }
    // Without a code for 256 the block could never end. The index is always a literal's, as
    // literalCount is at least 257.
    return lengths[256] != 0 && literals.build(lengths.data(), literalCount) &&
           distances.build(lengths.data() + literalCount, distanceCount);
}

} // namespace

std::optional<FinalBlock> findFinalBlock(const std::uint8_t* deflated, std::size_t size) {
    BitReader in(deflated, size);
    HuffmanCode literals;
    HuffmanCode distances;
    for (;;) {
        // Taken before the header is read, because the caller clears the final flag at this very
        // bit.
        const std::size_t start = in.bit();
        const bool isFinal = in.take(1) != 0;
        const std::uint32_t type = in.take(2);
        if (type == 0) { // stored: lengths on a byte boundary, then the bytes as they are
            in.align();
            const std::uint32_t length = in.take(16);
            // The length is followed by its complement: 5 goes with 0xFFFA. Empty input fails here
            // too, as its zeros read as a stored block of length 0 with complement 0.
            if ((length ^ 0xFFFFu) != in.take(16)) {
                return std::nullopt;
            }
            in.skip(std::size_t{length} * 8);
        } else if (type == 1) {
            if (!readFixedCodes(literals, distances) || !skipCodes(in, literals, distances)) {
                return std::nullopt;
            }
        } else if (type != 2 || !readDynamicCodes(in, literals, distances) ||
                   !skipCodes(in, literals, distances)) {
            return std::nullopt;
        }
        if (in.overrun()) {
            return std::nullopt;
        }
        if (isFinal) {
            // Bytes after the final block are not examined; the caller compares `end` with the
            // size.
            return FinalBlock{start, in.bit()};
        }
    }
}

} // namespace ambertide::detail
