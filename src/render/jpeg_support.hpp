#pragma once
// What the libjpeg decoders and encoders here share: errors by long jump, the decode limits, the
// DCT scale and compressed output in memory. Stateless.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <optional>
#include <string>
#include <string_view>

namespace ambertide::detail {

// `damaged`: the coded data is cut off or corrupt, so part of the picture would be made up.
enum class JpegDecode { decoded, unsuitable, failed, tooLarge, damaged };

// libjpeg reports errors through `jump` (set it with setjmp before any libjpeg call): with
// JPEG_FAILED for an error, JPEG_DAMAGED for a warning that picture data is missing or corrupt;
// its messages are not printed.
inline constexpr int JPEG_FAILED = 1;
inline constexpr int JPEG_DAMAGED = 2;
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};
jpeg_error_mgr* installErrors(JpegErrors& errors);

// Opens `data` and reads its header. False (nothing else done) when the header passes
// MAX_PHOTO_PIXELS or a multi-scan file would keep coefficients past DECODE_BUDGET_BYTES.
bool startReading(jpeg_decompress_struct& info, const unsigned char* data, unsigned long size);

// The smallest DCT scale n/8 whose longer edge still reaches `minEdge`.
void chooseScale(jpeg_decompress_struct& info, int minEdge);

// Runs `decode(info)` on `data` once its header is read and within the limits (tooLarge
// otherwise); `failed` when libjpeg reports an error, `damaged` when it finds data missing or
// corrupt. `decode` must keep no objects with destructors across libjpeg calls: errors leave it
// through a long jump.
template <class Decode> JpegDecode readJpeg(std::string_view data, Decode decode) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = installErrors(errors);
    switch (setjmp(errors.jump)) {
    case 0:
        break;
    case JPEG_DAMAGED:
        jpeg_destroy_decompress(&info);
        return JpegDecode::damaged;
    default:
        jpeg_destroy_decompress(&info);
        return JpegDecode::failed;
    }
    jpeg_create_decompress(&info);
    const JpegDecode outcome =
        startReading(info, reinterpret_cast<const unsigned char*>(data.data()),
                     static_cast<unsigned long>(data.size()))
            ? decode(info)
            : JpegDecode::tooLarge;
    jpeg_destroy_decompress(&info);
    return outcome;
}

// Compresses into `*out` (malloc'ed, `*size` bytes): `describe(info)` sets the input and the
// defaults, `encode(info)` writes the rows. False when libjpeg reports an error.
template <class Describe, class Encode>
bool compressJpeg(int quality, Describe& describe, Encode& encode, unsigned char** out,
                  unsigned long* size) {
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = installErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    describe(info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    encode(info);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// The JPEG `compressJpeg` makes, at `quality`; empty on failure. Neither callable may keep
// objects with destructors across libjpeg calls.
template <class Describe, class Encode>
std::optional<std::string> writeJpeg(int quality, Describe describe, Encode encode) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = compressJpeg(quality, describe, encode, &out, &size);
    std::optional<std::string> result;
    if (ok && out != nullptr) {
        result.emplace(reinterpret_cast<const char*>(out), size);
    }
    std::free(out);
    return result;
}

} // namespace ambertide::detail
