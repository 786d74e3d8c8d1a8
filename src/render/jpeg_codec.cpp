/*
 * Decodes JPEGs straight into an upright image, checks JPEG data for damage, and encodes images as
 * JPEG. Decoding reads a few rows at a time into a strip and places each strip where the
 * orientation puts it, so turning needs no second full picture. The public functions own the
 * buffers and pass callbacks to readJpeg and writeJpeg, which run them with the libjpeg state.
 * Results come back as a JpegDecode value, or as an empty optional from the encoder.
 */
#include "render/jpeg_codec.hpp"

#include "render/image_io_utils.hpp"
#include "render/jpeg_support.hpp"
#include "render/large_image.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ambertide::detail {

namespace {

// Sets the extra memory of a decode: a 12000 pixel wide photo needs 12000 * 16 * 4 = 768,000 bytes
// for its strip.
constexpr int STRIP_ROWS = 16;

// Rows y0 .. y0 + rows - 1 of a stored width x height picture (`strip`, rows `width` pixels
// apart), written where EXIF orientation `o` (1..8) shows them in the upright image
// (`pixels`, rows `stride` bytes apart).
void placeStrip(const std::uint32_t* strip, int rows, int y0, int width, int height, int o,
                unsigned char* pixels, std::ptrdiff_t stride) {
    // Address of upright column u, row v. The stride counts bytes and u counts pixels, so the row
    // offset is added before the cast.
    const auto at = [&](int u, int v) {
        return reinterpret_cast<std::uint32_t*>(pixels + v * stride) + u;
    };
    const auto in = [&](int r) { return strip + static_cast<std::ptrdiff_t>(r) * width; };
    switch (o) {
    case 2:
    case 3:
        for (int r = 0; r < rows; ++r) {
            const int y = y0 + r;
            // Both cases reverse each row; 3 also reverses the order of the rows, which makes it a
            // half turn.
            std::uint32_t* out = at(0, o == 2 ? y : height - 1 - y);
            const std::uint32_t* row = in(r);
            for (int x = 0; x < width; ++x) {
                out[width - 1 - x] = row[x];
            }
        }
        break;
    case 5:
    case 6:
    case 7:
    case 8: {
        // Stored column x becomes upright row x (5, 6) or width - 1 - x (7, 8); stored row y
        // becomes upright column y (5, 8) or height - 1 - y (6, 7). Column by column, so that
        // each upright row is written in one run.
        const bool flipColumns = o == 6 || o == 7;
        const bool flipRows = o == 7 || o == 8;
        for (int x = 0; x < width; ++x) {
            // The strip fills a band `rows` columns wide. For o 6, height 40, y0 16 and 16 rows,
            // the band starts at column 8, and stored row 16 goes to 8 + 15 = 23, which is 40 - 1
            // - 16.
            std::uint32_t* out =
                at(flipColumns ? height - y0 - rows : y0, flipRows ? width - 1 - x : x);
            for (int r = 0; r < rows; ++r) {
                out[flipColumns ? rows - 1 - r : r] = in(r)[x];
            }
        }
        break;
    }
    default:
        // Orientations 1 and 4 leave the order within a row alone, so whole rows are copied; 4
        // just places them from the bottom up.
        for (int r = 0; r < rows; ++r) {
            const int y = y0 + r;
            std::memcpy(at(0, o == 4 ? height - 1 - y : y), in(r),
                        static_cast<std::size_t>(width) * 4);
        }
        break;
    }
}

// Decodes into `target` (allocated by `allocate` once the output size is known). Kept free of
// objects with destructors: libjpeg leaves through a long jump on errors.
template <class Allocate>
JpegDecode decodeInto(std::string_view data, int minEdge, int orientation, Allocate allocate) {
    return readJpeg(data, [&](jpeg_decompress_struct& info) {
        chooseScale(info, minEdge);
        // Four bytes per pixel in the order QImage's RGB32 has on little-endian machines, so
        // pixels can be moved as whole 32-bit values.
        info.out_color_space = JCS_EXT_BGRX;
        info.dct_method = JDCT_ISLOW;
        // Works out the scaled output size before decompression starts, so that a picture over the
        // budget is refused before its pixel buffers are allocated.
        jpeg_calc_output_dimensions(&info);
        if (static_cast<std::int64_t>(info.output_width) * info.output_height * 4 >
            DECODE_BUDGET_BYTES) {
            return JpegDecode::tooLarge;
        }
        jpeg_start_decompress(&info);
        const int width = static_cast<int>(info.output_width);
        const int height = static_cast<int>(info.output_height);
        unsigned char* pixels = nullptr;
        std::ptrdiff_t stride = 0;
        unsigned char* strip = nullptr;
        if (!allocate(width, height, &pixels, &stride, &strip)) {
            return JpegDecode::failed;
        }
        while (info.output_scanline < info.output_height) {
            // A strip of rows, turned into place: the photo is never held twice at full size.
            const int y0 = static_cast<int>(info.output_scanline);
            int rows = 0;
            // Counts the rows libjpeg really delivers. The last strip may be shorter: a height of
            // 40 is read as 16, 16 and 8.
            while (rows < STRIP_ROWS && info.output_scanline < info.output_height) {
                JSAMPROW row = strip + static_cast<std::ptrdiff_t>(rows) * width * 4;
                rows += static_cast<int>(jpeg_read_scanlines(&info, &row, 1));
            }
            placeStrip(reinterpret_cast<const std::uint32_t*>(strip), rows, y0, width, height,
                       orientation, pixels, stride);
        }
        jpeg_finish_decompress(&info);
        return JpegDecode::decoded;
    });
}

} // namespace

bool isJpeg(std::string_view data) {
    // The start-of-image marker, FF D8, and the FF that opens the next marker.
    return data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xFF &&
           static_cast<unsigned char>(data[1]) == 0xD8 &&
           static_cast<unsigned char>(data[2]) == 0xFF;
}

JpegDecode decodeJpegUpright(std::string_view data, int minEdge, int orientation, QImage& image) {
    // Brings the value into 1..8, with the same rule as drawUpright for values above 8. placeStrip
    // relies on this range.
    if (orientation < 1 || orientation > 8) {
        orientation = orientation > 8 ? 8 : 1;
    }
    const bool quarter = orientation >= 5;
    // Held here, outside decodeInto, so it is freed normally even when libjpeg leaves by a long
    // jump.
    std::vector<std::uint32_t> strip;
    return decodeInto(data, minEdge, orientation,
                      [&](int width, int height, unsigned char** pixels, std::ptrdiff_t* stride,
                          unsigned char** stripRows) {
                          try {
                              // Orientations 5 to 8 swap the edges, so the image is allocated as
                              // height x width while the strip keeps the stored width.
                              image = quarter ? largeImage(height, width, QImage::Format_RGB32)
                                              : largeImage(width, height, QImage::Format_RGB32);
                          } catch (const std::runtime_error&) {
                              // Turns a failed allocation into JpegDecode::failed instead of
                              // letting the exception pass through the decoding code.
                              return false;
                          }
                          strip.resize(static_cast<std::size_t>(width) * STRIP_ROWS);
                          *pixels = image.bits();
                          *stride = image.bytesPerLine();
                          *stripRows = reinterpret_cast<unsigned char*>(strip.data());
                          return true;
                      });
}

JpegDecode checkJpegData(std::string_view data) {
    // Lives outside the callback for the same reason as the strip above. Each row overwrites the
    // last, as the pixels are not wanted, just whether all of them can be read.
    std::vector<JSAMPLE> row;
    return readJpeg(data, [&](jpeg_decompress_struct& info) {
        // No output colour space is set here, unlike in decodeInto: libjpeg cannot convert
        // four-colour JPEGs to BGRX, and those must be checked too.
        chooseScale(info, 1);
        jpeg_start_decompress(&info);
        row.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
        JSAMPROW rows[1] = {row.data()};
        while (info.output_scanline < info.output_height) {
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        return JpegDecode::decoded;
    });
}

std::optional<std::string> encodeJpeg(const QImage& image, int quality) {
    // These three formats share one 32-bit layout and are passed on as they are. The fourth byte
    // is ignored as filler, so premultiplied pixels come out as if drawn over black.
    const QImage source = image.format() == QImage::Format_RGB32 ||
                                  image.format() == QImage::Format_ARGB32 ||
                                  image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    return writeJpeg(
        quality,
        [&](jpeg_compress_struct& info) {
            info.image_width = static_cast<JDIMENSION>(source.width());
            info.image_height = static_cast<JDIMENSION>(source.height());
            info.input_components = 4;
            info.in_color_space = JCS_EXT_BGRX;
            // Must follow the input colour space, from which libjpeg derives its defaults.
            jpeg_set_defaults(&info);
        },
        [&](jpeg_compress_struct& info) {
            while (info.next_scanline < info.image_height) {
                // libjpeg's row type is not const, but compression just reads the row, so the cast
                // does not alter the image.
                auto* row = const_cast<JSAMPROW>(
                    source.constScanLine(static_cast<int>(info.next_scanline)));
                jpeg_write_scanlines(&info, &row, 1);
            }
        });
}

} // namespace ambertide::detail
