#include "render/deflate_join.hpp"

#include "render/deflate_blocks.hpp"

namespace ambertide::detail {

namespace {

class BitWriter {
public:
    // Continues after the lowest `usedBits` bits of the last byte of `target`.
    explicit BitWriter(std::string& target, int usedBits = 0) : out(target), bits(usedBits) {
        if (bits > 0) {
            acc = static_cast<std::uint8_t>(out.back()) & ((1u << bits) - 1);
            out.pop_back();
        }
    }
    // `count` bits of `value`, lowest first (header fields and extra bits).
    void put(std::uint32_t value, int count) {
        acc |= static_cast<std::uint64_t>(value) << bits;
        bits += count;
        while (bits >= 8) {
            out.push_back(static_cast<char>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    // A Huffman code, sent highest bit first.
    void code(std::uint32_t value, int count) { put(reversedBits(value, count), count); }
    // An empty stored block: the stream continues on a byte boundary.
    void align() {
        put(0, 3);
        if (bits > 0) {
            put(0, 8 - bits);
        }
        out.append("\x00\x00\xFF\xFF", 4);
    }

private:
    std::string& out;
    std::uint64_t acc = 0;
    int bits = 0;
};

// The zero run's block code: copy of 258 (symbol 285) "0", literal 0 "10", end of block "11";
// the one distance (1) "0". Its description uses code length symbols 18 "0", 1 "10" and 2 "11".
void putZeroRunHeader(BitWriter& bits) {
    bits.put(0, 1);  // not the final block
    bits.put(2, 2);  // dynamic codes
    bits.put(29, 5); // 286 literal/length lengths
    bits.put(0, 5);  // 1 distance length
    bits.put(14, 4); // 18 code length lengths follow
    // In the format's order: for symbols 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1.
    constexpr std::uint8_t CODE_LENGTH_LENGTHS[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 2, 0, 2};
    for (const auto length : CODE_LENGTH_LENGTHS) {
        bits.put(length, 3);
    }
    const auto zeros = [&bits](int count) { // symbol 18: 11..138 zero lengths
        bits.code(0, 1);
        bits.put(static_cast<std::uint32_t>(count - 11), 7);
    };
    bits.code(3, 2); // literal 0: length 2
    zeros(138);
    zeros(117);      // literals 1..255 unused
    bits.code(3, 2); // end of block: length 2
    zeros(28);       // lengths 3..257 unused
    bits.code(2, 2); // length 258: length 1
    bits.code(2, 2); // distance 1: length 1
}

} // namespace

// One block of a literal zero and repeated 258-byte copies of the byte before.
void appendZeroRun(std::string& out, std::size_t count) {
    BitWriter bits(out);
    putZeroRunHeader(bits);
    bits.code(2, 2); // literal 0
    std::size_t left = count - 1;
    for (; left >= 258; left -= 258) {
        bits.code(0, 1); // copy 258 bytes
        bits.code(0, 1); // from 1 back
    }
    for (; left > 0; --left) {
        bits.code(2, 2);
    }
    bits.code(3, 2); // end of block
    bits.align();
}

// The first sum stays 1, the second grows by 1 per byte.
unsigned long adlerOfZeros(std::size_t count) {
    return (static_cast<unsigned long>(count % 65521) << 16) | 1u;
}

bool appendContinuable(std::string& out, const std::uint8_t* deflated, std::size_t size) {
    const auto last = size > 0 ? findFinalBlock(deflated, size) : std::nullopt;
    // Only the final block's padding may follow it.
    if (!last || last->end <= (size - 1) * 8) {
        return false;
    }
    const std::size_t start = out.size();
    out.append(reinterpret_cast<const char*>(deflated), size);
    auto& flagByte = out[start + last->start / 8];
    flagByte = static_cast<char>(static_cast<std::uint8_t>(flagByte) & ~(1u << (last->start % 8)));
    if (last->end % 8 != 0) {
        BitWriter(out, static_cast<int>(last->end % 8)).align();
    }
    return true;
}

} // namespace ambertide::detail
