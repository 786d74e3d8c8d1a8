#pragma once
// Where the blocks of a raw deflate stream lie, read without producing its data. Stateless:
// callable from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ambertide::detail {

struct FinalBlock {
    std::size_t start = 0; // bit where the final block's header begins
    std::size_t end = 0;   // bit after its end-of-block code
};

// The lowest `length` bits of `code` in reverse order: Huffman codes go into the stream highest
// bit first.
constexpr std::uint32_t reversedBits(std::uint32_t code, int length) {
    std::uint32_t out = 0;
    for (int i = 0; i < length; ++i) {
        out |= ((code >> i) & 1u) << (length - 1 - i);
    }
    return out;
}

// The final block of a complete stream; nullopt when the stream is damaged or ends early.
std::optional<FinalBlock> findFinalBlock(const std::uint8_t* deflated, std::size_t size);

} // namespace ambertide::detail
