#include "render/jpeg_codec.hpp"

#include "render/image_io_utils.hpp"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <vector>

namespace ambertide::detail {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void silence(j_common_ptr) {}

jpeg_error_mgr* installErrors(ErrorManager& errors) {
    jpeg_error_mgr* base = jpeg_std_error(&errors.base);
    base->error_exit = onError;
    base->output_message = silence;
    return base;
}

// Decodes into `target` (allocated by `allocate` once the output size is known). Kept free of
// objects with destructors: libjpeg leaves through a long jump on errors.
constexpr int STRIP_ROWS = 16;

// Rows y0 .. y0 + rows - 1 of a stored width x height picture, written where EXIF orientation
// `o` shows them in the upright image.
void placeStrip(const std::uint32_t* strip, int rows, int y0, int width, int height, int o,
                unsigned char* pixels, std::ptrdiff_t stride) {
    const auto at = [&](int u, int v) {
        return reinterpret_cast<std::uint32_t*>(pixels + v * stride) + u;
    };
    for (int r = 0; r < rows; ++r) {
        const std::uint32_t* in = strip + static_cast<std::ptrdiff_t>(r) * width;
        const int y = y0 + r;
        switch (o) {
        case 2:
        case 3: {
            std::uint32_t* out = at(0, o == 2 ? y : height - 1 - y);
            for (int x = 0; x < width; ++x) {
                out[width - 1 - x] = in[x];
            }
            break;
        }
        case 4:
            std::memcpy(at(0, height - 1 - y), in, static_cast<std::size_t>(width) * 4);
            break;
        case 5:
        case 6:
        case 7:
        case 8: {
            // Stored column x becomes upright row x (5, 6) or width - 1 - x (7, 8); stored row y
            // becomes upright column y (5, 8) or height - 1 - y (6, 7).
            const int u = (o == 5 || o == 8) ? y : height - 1 - y;
            const bool flipRows = o == 7 || o == 8;
            for (int x = 0; x < width; ++x) {
                *at(u, flipRows ? width - 1 - x : x) = in[x];
            }
            break;
        }
        default:
            std::memcpy(at(0, y), in, static_cast<std::size_t>(width) * 4);
            break;
        }
    }
}

// What a multi-scan (progressive) decode keeps: every DCT coefficient of the full-size picture,
// whatever the output size, two bytes each.
std::int64_t coefficientBytes(const jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info))) {
        return 0;
    }
    std::int64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const auto roundUp = [](std::int64_t value, std::int64_t multiple) {
            return (value + multiple - 1) / multiple * multiple;
        };
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2 *
                 static_cast<std::int64_t>(sizeof(JCOEF));
    }
    return bytes;
}

template <class Allocate>
JpegDecode decodeInto(std::string_view data, int minEdge, int orientation, Allocate allocate) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = installErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return JpegDecode::failed;
    }
    jpeg_create_decompress(&info);
    // libjpeg has no backing store here: a decode that would need more fails instead.
    info.mem->max_memory_to_use = static_cast<long>(DECODE_BUDGET_BYTES);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    if (static_cast<std::int64_t>(info.image_width) * info.image_height > MAX_PHOTO_PIXELS ||
        coefficientBytes(info) > DECODE_BUDGET_BYTES) {
        jpeg_destroy_decompress(&info);
        return JpegDecode::tooLarge;
    }
    const unsigned longer =
        info.image_width > info.image_height ? info.image_width : info.image_height;
    info.scale_denom = 8;
    info.scale_num = 8;
    for (unsigned num = 1; num < 8; ++num) {
        if ((longer * num + 7) / 8 >= static_cast<unsigned>(minEdge)) {
            info.scale_num = num;
            break;
        }
    }
    info.out_color_space = JCS_EXT_BGRX;
    info.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&info);
    if (static_cast<std::int64_t>(info.output_width) * info.output_height * 4 >
        DECODE_BUDGET_BYTES) {
        jpeg_destroy_decompress(&info);
        return JpegDecode::tooLarge;
    }
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    unsigned char* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    unsigned char* strip = nullptr;
    if (!allocate(width, height, &pixels, &stride, &strip)) {
        jpeg_destroy_decompress(&info);
        return JpegDecode::failed;
    }
    while (info.output_scanline < info.output_height) {
        // A strip of rows, turned into place: the photo is never held twice at full size.
        const int y0 = static_cast<int>(info.output_scanline);
        int rows = 0;
        while (rows < STRIP_ROWS && info.output_scanline < info.output_height) {
            JSAMPROW row = strip + static_cast<std::ptrdiff_t>(rows) * width * 4;
            rows += static_cast<int>(jpeg_read_scanlines(&info, &row, 1));
        }
        placeStrip(reinterpret_cast<const std::uint32_t*>(strip), rows, y0, width, height,
                   orientation, pixels, stride);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return JpegDecode::decoded;
}

bool encodeFrom(const QImage* image, int quality, unsigned char** out, unsigned long* size) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = installErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(image->width());
    info.image_height = static_cast<JDIMENSION>(image->height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row =
            const_cast<JSAMPROW>(image->constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool isJpeg(std::string_view data) {
    return data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xFF &&
           static_cast<unsigned char>(data[1]) == 0xD8 &&
           static_cast<unsigned char>(data[2]) == 0xFF;
}

JpegDecode decodeJpegUpright(std::string_view data, int minEdge, int orientation, QImage& image) {
    if (orientation < 1 || orientation > 8) {
        orientation = orientation > 8 ? 8 : 1;
    }
    const bool quarter = orientation >= 5;
    std::vector<std::uint32_t> strip;
    return decodeInto(data, minEdge, orientation,
                      [&](int width, int height, unsigned char** pixels, std::ptrdiff_t* stride,
                          unsigned char** stripRows) {
                          image = quarter ? QImage(height, width, QImage::Format_RGB32)
                                          : QImage(width, height, QImage::Format_RGB32);
                          if (image.isNull()) {
                              return false;
                          }
                          strip.resize(static_cast<std::size_t>(width) * STRIP_ROWS);
                          *pixels = image.bits();
                          *stride = image.bytesPerLine();
                          *stripRows = reinterpret_cast<unsigned char*>(strip.data());
                          return true;
                      });
}

std::optional<std::string> encodeJpeg(const QImage& image, int quality) {
    const QImage source = image.format() == QImage::Format_RGB32 ||
                                  image.format() == QImage::Format_ARGB32 ||
                                  image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = encodeFrom(&source, quality, &out, &size);
    std::optional<std::string> result;
    if (ok && out != nullptr) {
        result.emplace(reinterpret_cast<const char*>(out), size);
    }
    std::free(out);
    return result;
}

} // namespace ambertide::detail
