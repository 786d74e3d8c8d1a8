/*
 * Runs a JPEG through libjpeg as raw YCbCr planes in both directions. decodePlanes turns photos
 * away in two steps, by header before decoding and by output geometry after jpeg_start_decompress,
 * then fills the planes strip by strip. After each strip it posts row counts to a DecodeProgress,
 * whose waiters may work on the finished rows meanwhile. encodePlanes feeds planes back in strips
 * of 16 luma and 8 chroma rows. Both work inside callbacks that a libjpeg error leaves by long
 * jump, so whatever owns memory lives outside them.
 */
#include "render/jpeg_planar.hpp"

#include <algorithm>
#include <iterator>

namespace ambertide::detail {

namespace {

// Rows of one component per call: at most two blocks of up to 16 scaled rows.
constexpr int MAX_STRIP_ROWS = 32;

bool sampledAt(const jpeg_component_info& component, int h, int v) {
    return component.h_samp_factor == h && component.v_samp_factor == v;
}

// Accepts luma sampled once or twice in each direction over 1x1 chroma, so 4:4:4, 4:2:2, 4:4:0 and
// 4:2:0. The component count is tested first because the entries of comp_info are read next.
bool planarLayout(const jpeg_decompress_struct& info) {
    if (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr ||
        !sampledAt(info.comp_info[1], 1, 1) || !sampledAt(info.comp_info[2], 1, 1)) {
        return false;
    }
    const jpeg_component_info& luma = info.comp_info[0];
    return (luma.h_samp_factor == 1 || luma.h_samp_factor == 2) &&
           (luma.v_samp_factor == 1 || luma.v_samp_factor == 2);
}

int stripRows(const jpeg_component_info& component) {
    // Rows this component gets from one jpeg_read_raw_data call. For 4:2:0 at scale 8/8 that is 2
    // * 8 = 16 for luma and 1 * 8 = 8 for chroma; at 4/8 libjpeg scales chroma blocks less, giving
    // 2 * 4 = 8 and 1 * 8 = 8, so chroma comes out at full size.
    return component.v_samp_factor * component.DCT_scaled_size;
}

// Chroma covers the picture exactly (every chroma sample stands for whole luma samples), and
// every component's strip fits its row pointers.
bool planarOutput(const jpeg_decompress_struct& info) {
    // An odd luma edge of 1001 with 501 chroma samples fails, since 501 * 2 is 1002.
    const auto fits = [](JDIMENSION chroma, JDIMENSION luma) {
        return chroma == luma || chroma * 2 == luma;
    };
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        if (!fits(component.downsampled_width, info.output_width) ||
            !fits(component.downsampled_height, info.output_height) ||
            stripRows(component) > MAX_STRIP_ROWS) {
            return false;
        }
    }
    return true;
}

// The upright full size reduced to the longer edge asked for, when it meets `needs`.
bool meets(const jpeg_decompress_struct& info, PlanarNeeds needs, bool quarter, PixelSize& target) {
    // The stored 4000 x 3000 of a photo turned a quarter counts as 3000 x 4000 here.
    const PixelSize upright =
        quarter
            ? PixelSize{static_cast<int>(info.image_height), static_cast<int>(info.image_width)}
            : PixelSize{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    target = reducedSize(upright, needs.minLongerEdge);
    // Both edges must be even because chroma is later halved from them. `target` is written even
    // when the answer is false.
    return target.width % 2 == 0 && target.height % 2 == 0 &&
           std::min(target.width, target.height) >= needs.minShorterEdge;
}

} // namespace

void DecodeProgress::started() {
    {
        const std::lock_guard hold(lock);
        _started = true;
    }
    changed.notify_all();
}

// Takes running totals per plane, not the rows added since the last call.
void DecodeProgress::decoded(const int (&rows)[3]) {
    {
        const std::lock_guard hold(lock);
        std::copy(std::begin(rows), std::end(rows), _rows);
    }
    changed.notify_all();
}

// decodePlanes leaves this call to its caller, who must make it on failure and exceptions too, or
// the waiters sleep forever.
void DecodeProgress::finished() {
    {
        const std::lock_guard hold(lock);
        _finished = true;
    }
    changed.notify_all();
}

// Once this returns true, the planes and the target size set before started() can be read. It
// stays true if the decode fails later.
bool DecodeProgress::waitStarted() {
    std::unique_lock hold(lock);
    changed.wait(hold, [this] { return _started || _finished; });
    return _started;
}

// Also returns when the decode ended short of `rows`, so whether the pixels are usable depends on
// the decode's outcome, not on this call.
void DecodeProgress::waitRows(int plane, int rows) {
    std::unique_lock hold(lock);
    changed.wait(hold, [&] { return _finished || _rows[plane] >= rows; });
}

JpegDecode decodePlanes(std::string_view data, PlanarNeeds needs, bool quarter, StoredPlanes& out,
                        DecodeProgress& progress) {
    return readJpeg(data, [&](jpeg_decompress_struct& info) {
        if (!planarLayout(info) || !meets(info, needs, quarter, out.target)) {
            return JpegDecode::unsuitable;
        }
        chooseScale(info, needs.minLongerEdge);
        // Raw output has to be chosen before jpeg_start_decompress, which sets up the decoding
        // stages from it.
        info.raw_data_out = TRUE;
        info.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&info);
        // Checked only now, when libjpeg has settled the output sizes. Nothing has been announced
        // yet, so waiters get false from waitStarted once the decode is finished.
        if (!planarOutput(info)) {
            return JpegDecode::unsuitable;
        }
        // libjpeg writes whole blocks straight into the planes' rows; rows below the picture go
        // to one spare row. The planes' rows are noted here, as the readers may release a plane
        // once all its rows are in.
        std::ptrdiff_t widest = 0;
        unsigned char* firstRow[3];
        std::ptrdiff_t stride[3];
        int height[3];
        for (int c = 0; c < 3; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            // Whole blocks can be wider than the picture: 100 samples at 8 per block take 13
            // blocks, so each row needs room for 104.
            const auto blocksWidth =
                static_cast<std::ptrdiff_t>(component.width_in_blocks * component.DCT_scaled_size);
            out.planes[c] =
                Plane::allocate(static_cast<int>(component.downsampled_width),
                                static_cast<int>(component.downsampled_height), blocksWidth);
            firstRow[c] = out.planes[c].pixels.get();
            stride[c] = out.planes[c].stride;
            height[c] = out.planes[c].height;
            widest = std::max(widest, blocksWidth);
        }
        out.overflow.resize(static_cast<std::size_t>(widest));
        // Planes and overflow row must all be allocated before this, as readers start using them
        // at once.
        progress.started();
        JSAMPROW rows[3][MAX_STRIP_ROWS];
        JSAMPARRAY strips[3] = {rows[0], rows[1], rows[2]};
        const auto lines =
            static_cast<JDIMENSION>(info.max_v_samp_factor * info.min_DCT_scaled_size);
        int done[3] = {};
        while (info.output_scanline < info.output_height) {
            for (int c = 0; c < 3; ++c) {
                for (int r = 0; r < stripRows(info.comp_info[c]); ++r) {
                    const int y = done[c] + r;
                    // Every surplus row of every plane shares the overflow row, whose content is
                    // never used.
                    rows[c][r] = y < height[c] ? firstRow[c] + y * stride[c] : out.overflow.data();
                }
            }
            jpeg_read_raw_data(&info, strips, lines);
            for (int c = 0; c < 3; ++c) {
                // Held at the plane's height, so a full plane gets no more writes and a wait for
                // all its rows ends: with 1000 rows in strips of 16, the count goes from 992 to
                // 1000, not 1008.
                done[c] = std::min(done[c] + stripRows(info.comp_info[c]), height[c]);
            }
            progress.decoded(done);
        }
        jpeg_finish_decompress(&info);
        return JpegDecode::decoded;
    });
}

std::optional<std::string> encodePlanes(const YccPlanes& planes, int quality) {
    return writeJpeg(
        quality,
        [&](jpeg_compress_struct& info) {
            info.image_width = static_cast<JDIMENSION>(planes.y.width);
            info.image_height = static_cast<JDIMENSION>(planes.y.height);
            info.input_components = 3;
            info.in_color_space = JCS_YCbCr;
            jpeg_set_defaults(&info); // 2x2 luma, 1x1 chroma: 4:2:0
            // Set after jpeg_set_defaults, which would clear it; in_color_space comes before,
            // because the defaults are derived from it.
            info.raw_data_in = TRUE;
        },
        [&](jpeg_compress_struct& info) {
            JSAMPROW luma[2 * DCTSIZE];
            JSAMPROW cb[DCTSIZE];
            JSAMPROW cr[DCTSIZE];
            JSAMPARRAY rows[3] = {luma, cb, cr};
            // Rows past the bottom repeat the last one, as the encoder's own padding would.
            const auto fill = [](JSAMPROW* into, const Plane& plane, int y0, int count) {
                for (int r = 0; r < count; ++r) {
                    // With 1000 luma rows the last strip starts at 992, and its rows 1000 to 1007
                    // all point at row 999. The cast only satisfies libjpeg's pointer type; the
                    // encoder reads these rows.
                    into[r] = const_cast<JSAMPROW>(plane.row(std::min(y0 + r, plane.height - 1)));
                }
            };
            while (info.next_scanline < info.image_height) {
                const int y0 = static_cast<int>(info.next_scanline);
                fill(luma, planes.y, y0, 2 * DCTSIZE);
                fill(cb, planes.cb, y0 / 2, DCTSIZE);
                fill(cr, planes.cr, y0 / 2, DCTSIZE);
                jpeg_write_raw_data(&info, rows, 2 * DCTSIZE);
            }
        });
}

} // namespace ambertide::detail
