#pragma once
// Pieces of one deflate stream made apart, so that the PNG encoder can compress bands of an image
// on several threads and join them in order. Stateless functions: callable from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ambertide::detail {

// Deflate blocks holding `count` zero bytes, ending on a byte boundary, not final.
void appendZeroRun(std::string& out, std::size_t count);

// Adler-32 of `count` zero bytes.
unsigned long adlerOfZeros(std::size_t count);

// Appends a complete raw deflate stream (one that ends in a final block) so that more blocks can
// follow: its last block loses the final flag and an empty stored block brings the stream to a
// byte boundary. False when `deflated` is no complete stream.
bool appendContinuable(std::string& out, const std::uint8_t* deflated, std::size_t size);

} // namespace ambertide::detail
