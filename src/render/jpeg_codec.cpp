#include "render/jpeg_codec.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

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
template <class Allocate> bool decodeInto(std::string_view data, int minEdge, Allocate allocate) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = installErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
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
    jpeg_start_decompress(&info);
    unsigned char* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    if (!allocate(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                  &pixels, &stride)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + static_cast<std::ptrdiff_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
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

std::optional<QImage> decodeJpegAtLeast(std::string_view data, int minEdge) {
    QImage image;
    const bool ok = decodeInto(
        data, minEdge, [&](int width, int height, unsigned char** pixels, std::ptrdiff_t* stride) {
            image = QImage(width, height, QImage::Format_RGB32);
            if (image.isNull()) {
                return false;
            }
            *pixels = image.bits();
            *stride = image.bytesPerLine();
            return true;
        });
    if (!ok) {
        return std::nullopt;
    }
    return image;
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
