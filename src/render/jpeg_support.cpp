#include "render/jpeg_support.hpp"

#include "render/image_io_utils.hpp"

#include <cstdint>
#include <jerror.h>

namespace ambertide::detail {

namespace {

void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, JPEG_FAILED);
}

void silence(j_common_ptr) {}

// libjpeg carries on past missing or corrupt data with a warning, and makes up the rest of the
// picture (flat grey after a cut). Stray bytes before a marker in the header are padding some
// writers leave; among the coded data (once a scan has begun) they mean damage too.
bool losesPictureData(j_common_ptr info) {
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    case JWRN_EXTRANEOUS_DATA:
        return info->is_decompressor &&
               reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > 0;
    default:
        return false;
    }
}

void onMessage(j_common_ptr info, int level) {
    if (level < 0 && losesPictureData(info)) {
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, JPEG_DAMAGED);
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

} // namespace

jpeg_error_mgr* installErrors(JpegErrors& errors) {
    jpeg_error_mgr* base = jpeg_std_error(&errors.base);
    base->error_exit = onError;
    base->emit_message = onMessage;
    base->output_message = silence;
    return base;
}

bool startReading(jpeg_decompress_struct& info, const unsigned char* data, unsigned long size) {
    // libjpeg has no backing store here: a decode that would need more fails instead.
    info.mem->max_memory_to_use = static_cast<long>(DECODE_BUDGET_BYTES);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    return static_cast<std::int64_t>(info.image_width) * info.image_height <= MAX_PHOTO_PIXELS &&
           coefficientBytes(info) <= DECODE_BUDGET_BYTES;
}

void chooseScale(jpeg_decompress_struct& info, int minEdge) {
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
}

} // namespace ambertide::detail
