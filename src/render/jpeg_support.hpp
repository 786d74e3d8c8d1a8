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

enum class JpegDecode { decoded, unsuitable, failed, tooLarge };

// libjpeg reports errors through `jump` (set it with setjmp before any libjpeg call); its
// messages are not printed.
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
// otherwise); `failed` when libjpeg reports an error. `decode` must keep no objects with
// destructors across libjpeg calls: errors leave it through a long jump.
template <class Decode> JpegDecode readJpeg(std::string_view data, Decode decode) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = installErrors(errors);
    if (setjmp(errors.jump)) {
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
