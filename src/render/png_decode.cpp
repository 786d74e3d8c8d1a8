/*
 * Decodes a PNG held in memory row by row, converting each row to four bytes per pixel for a
 * RowReducer. decodePngReduced runs the steps in order: readHeader sets up the conversion,
 * readRows feeds the reducer, and the libpng structs are destroyed whichever way those end. A
 * libpng error jumps back into whichever of the two is running, which returns false and leaves the
 * result empty.
 */
#include "render/png_decode.hpp"

#include "render/row_reducer.hpp"

#include <cstring>
#include <png.h>
#include <vector>

namespace ambertide::detail {

namespace {

struct Source {
    std::string_view data;
    std::size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // The offset never passes the end, so the subtraction cannot wrap; png_error does not return,
    // so the copy runs only when enough bytes remain.
    if (length > source->data.size() - source->offset) {
        png_error(png, "truncated");
    }
    std::memcpy(out, source->data.data() + source->offset, length);
    source->offset += length;
}

void quiet(png_structp, png_const_charp) {}

// Leaves for the decode's setjmp at once: libpng prints an error whose handler returns.
[[noreturn]] void fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Adam7's last pass holds every odd row at full width; reducing by two or more in height, those
// rows alone make the picture without a full-size buffer for the passes to fill in.
constexpr int LAST_PASS = 6;

struct Decode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Source source;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    bool alpha = false;
};

bool readHeader(Decode& d) {
    if (setjmp(png_jmpbuf(d.png))) {
        return false;
    }
    png_set_read_fn(d.png, &d.source, readFromMemory);
    png_read_info(d.png, d.info);
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(d.png, d.info, &d.width, &d.height, &depth, &colour, &interlace, nullptr, nullptr);
    d.interlaced = interlace != PNG_INTERLACE_NONE;
    // A tRNS chunk counts as alpha too, because png_set_expand turns it into a fourth byte.
    d.alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(d.png, d.info, PNG_INFO_tRNS);
    png_set_expand(d.png);
    png_set_strip_16(d.png);
    png_set_gray_to_rgb(d.png);
    if (!d.alpha) {
        png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_read_update_info(d.png, d.info);
    // The caller's row buffer holds exactly width x 4 bytes, so a longer row would overrun it.
    return png_get_rowbytes(d.png, d.info) == static_cast<png_size_t>(d.width) * 4;
}

// Kept free of objects with destructors: libpng leaves through a long jump on errors.
bool readRows(Decode& d, png_bytep row, RowReducer& reducer) {
    // The jump target set in readHeader became invalid when that function returned, so it is set
    // again here.
    if (setjmp(png_jmpbuf(d.png))) {
        return false;
    }
    if (!d.interlaced) {
        for (png_uint_32 y = 0; y < d.height; ++y) {
            png_read_row(d.png, row, nullptr);
            reducer.addRow(row);
        }
        return true;
    }
    for (int pass = 0; pass <= LAST_PASS; ++pass) {
        // Without interlace handling, libpng delivers each pass as its own narrow rows and skips
        // passes that have no columns; reading a row for one would use up a row of a later pass.
        // At width 4, pass 1 is empty, as it starts at column 4.
        if (PNG_PASS_COLS(d.width, pass) == 0) {
            continue;
        }
        const png_uint_32 rows = PNG_PASS_ROWS(d.height, pass);
        for (png_uint_32 y = 0; y < rows; ++y) {
            png_read_row(d.png, row, nullptr);
            if (pass == LAST_PASS) {
                reducer.addRow(row);
            }
        }
    }
    return true;
}

} // namespace

bool isPng(std::string_view data) {
    return data.size() >= 8 &&
           png_sig_cmp(reinterpret_cast<png_const_bytep>(data.data()), 0, 8) == 0;
}

std::optional<QImage> decodePngReduced(std::string_view data, PixelSize target) {
    Decode d;
    d.source.data = data;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
    if (d.png == nullptr) {
        return std::nullopt;
    }
    d.info = png_create_info_struct(d.png);
    std::optional<QImage> result;
    if (d.info != nullptr && readHeader(d)) {
        const auto width = static_cast<int>(d.width);
        // Interlaced pictures are read from their odd rows.
        const int rows = d.interlaced ? static_cast<int>(d.height / 2) : static_cast<int>(d.height);
        if (rows >= 1 && target.width <= width) {
            // An interlaced picture 5 high supplies only rows 1 and 3, so the output height is
            // capped at 2.
            RowReducer reducer(width, rows, target.width, std::min(target.height, rows), d.alpha);
            std::vector<png_byte> row(static_cast<std::size_t>(width) * 4);
            if (reducer.ready() && readRows(d, row.data(), reducer)) {
                result = reducer.take();
            }
        }
    }
    png_destroy_read_struct(&d.png, d.info != nullptr ? &d.info : nullptr, nullptr);
    return result;
}

} // namespace ambertide::detail
