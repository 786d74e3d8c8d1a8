/*
 * Builds image files that Qt's plain writer path does not give: tiny files whose headers declare a
 * size of the caller's choice, and whole pictures in particular JPEG, PNG and WebP variants. The
 * declaring functions write headers byte by byte or patch the size in a small real file, so the
 * declared size has no bearing on how much picture data follows. The JPEG variants share one
 * libjpeg encoder steered by JpegOptions, while WebP goes through libwebp and the PNGs are put
 * together from chunks packed with zlib.
 */
#include "hostile_fixtures.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <stdexcept>
#include <vector>
#include <webp/encode.h>
#include <zlib.h>

namespace ambertide::fixtures {

namespace {

void putBig32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Keeps the low 16 bits only, so larger values lose their upper part.
void putLittle16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putLittle32(std::string& out, std::uint32_t value) {
    putLittle16(out, value & 0xFFFF);
    putLittle16(out, value >> 16);
}

// The length counts the data alone, while the checksum covers the type and the data. An empty
// chunk such as IEND therefore has length 0 but still carries a checksum of its type.
void pngChunk(std::string& out, const char* type, const std::string& data) {
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putBig32(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// The defaults describe a baseline 4:2:0 JPEG without restart markers. The fullChroma choice has
// no effect together with cmyk, whose sampling stays as libjpeg sets it.
struct JpegOptions {
    bool progressive = false;
    bool fullChroma = false;
    unsigned restartRows = 0; // a restart marker after every this many MCU rows
    bool cmyk = false;
};

// Encodes `height` rows of `width` pixels with libjpeg as the options ask; `rowAt(y)` gives row
// y (RGB, or inverted CMYK).
template <class RowAt>
std::string encodeRows(int width, int height, int quality, JpegOptions options, RowAt rowAt) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard handler ends the process on a fatal libjpeg error, so no error return needs
    // handling below. The struct must live as long as info, which points to it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer and size 0, libjpeg allocates the buffer itself and may replace
    // it as it grows. The pointer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = options.cmyk ? 4 : 3;
    info.in_color_space = options.cmyk ? JCS_CMYK : JCS_RGB;
    // Needs the input colour space set above, and resets the coding parameters. The quality,
    // sampling, restart and progression settings must therefore come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (!options.cmyk) {
        info.comp_info[0].h_samp_factor = options.fullChroma ? 1 : 2;
        info.comp_info[0].v_samp_factor = options.fullChroma ? 1 : 2;
    }
    info.restart_in_rows = static_cast<int>(options.restartRows);
    if (options.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The row is used up before jpeg_write_scanlines returns, so rowAt may hand out the same
        // buffer each time.
        JSAMPROW row = rowAt(static_cast<int>(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    // Destroying the compressor does not release the output buffer; it came from malloc and is
    // freed here, after the copy.
    std::free(out);
    return bytes;
}

std::string jpegOf(const QImage& source, int quality, JpegOptions options) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    // Holds one row of four inks per pixel, refilled for each CMYK row.
    std::vector<JSAMPLE> inks(static_cast<std::size_t>(image.width()) * 4);
    return encodeRows(image.width(), image.height(), quality, options, [&](int y) {
        // libjpeg takes rows through a non-const pointer but only reads them when compressing.
        auto* row = const_cast<JSAMPROW>(image.constScanLine(y));
        if (!options.cmyk) {
            return row;
        }
        // Inverted inks, as Adobe writes them: 255 is no ink.
        for (int x = 0; x < image.width(); ++x) {
            // The black ink is what even the brightest channel lacks. For a pixel of 200, 100, 50
            // it is 55, so the stored values are 255, 155, 105 and, for black, 200. No sum passes
            // 255, because no channel exceeds the brightest.
            const int k = 255 - std::max({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
            for (int c = 0; c < 3; ++c) {
                inks[4 * x + c] = static_cast<JSAMPLE>(row[3 * x + c] + k);
            }
            inks[4 * x + 3] = static_cast<JSAMPLE>(255 - k);
        }
        return inks.data();
    });
}

} // namespace

// Encodes a real 16 by 16 picture and then overwrites the size in its frame header, so the scans
// still hold data for the small picture only. Each side must fit in 16 bits.
std::string progressiveJpegDeclaring(int width, int height, bool fullChroma) {
    QImage tiny(16, 16, QImage::Format_RGB32);
    tiny.fill(Qt::darkCyan);
    std::string jpeg = jpegOf(tiny, 80, {.progressive = true, .fullChroma = fullChroma});
    const auto sof = jpeg.find("\xFF\xC2");
    if (sof == std::string::npos) {
        throw std::runtime_error("no progressive frame header");
    }
    std::string size;
    size.push_back(static_cast<char>(height >> 8));
    size.push_back(static_cast<char>(height & 0xFF));
    size.push_back(static_cast<char>(width >> 8));
    size.push_back(static_cast<char>(width & 0xFF));
    // The marker, the segment length and the precision take 2 + 2 + 1 bytes, so the size starts at
    // offset 5, height first. A height of 600 becomes 0x02 0x58.
    jpeg.replace(sof + 5, 4, size);
    return jpeg;
}

std::string pngDeclaring(int width, int height) {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, not interlaced
    pngChunk(png, "IHDR", header);
    // The data unpacks to 4096 bytes whatever the header declares. At a width of 1000, a row takes
    // 4001 bytes with its filter byte, so this fills just one row.
    const std::string zeros(4096, '\0');
    std::vector<Bytef> packed(compressBound(zeros.size()));
    // Goes in as the capacity of the buffer and comes back as the number of bytes written.
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(zeros.data()),
             zeros.size());
    pngChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
    pngChunk(png, "IEND", "");
    return png;
}

std::string losslessWebpDeclaring(int width, int height) {
    std::string payload("\x2F", 1);
    // Each side is stored less one in 14 bits, so sides run from 1 to 16384. For 800 by 600 this
    // gives 799 + 599 * 16384 = 9814815; the bits above stay zero.
    const std::uint32_t bits =
        static_cast<std::uint32_t>(width - 1) | (static_cast<std::uint32_t>(height - 1) << 14);
    putLittle32(payload, bits);
    payload += std::string(13, '\0');
    std::string riff = "RIFF";
    // Counts what follows this field: "WEBP", the chunk's 8-byte header and the 18-byte payload,
    // 30 in total. The payload's even length means that no padding byte is needed.
    putLittle32(riff, static_cast<std::uint32_t>(4 + 8 + payload.size()));
    riff += "WEBPVP8L";
    putLittle32(riff, static_cast<std::uint32_t>(payload.size()));
    return riff + payload;
}

// The size is written twice, for the logical screen and for the image itself, so both declare the
// same area while the data covers one pixel.
std::string gifDeclaring(int width, int height) {
    std::string gif = "GIF89a";
    putLittle16(gif, static_cast<unsigned>(width));
    putLittle16(gif, static_cast<unsigned>(height));
    gif += std::string("\x80\x00\x00", 3);             // a two-colour table follows
    gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6); // black, white
    gif += std::string("\x2C\x00\x00\x00\x00", 5);     // image at 0, 0
    putLittle16(gif, static_cast<unsigned>(width));
    putLittle16(gif, static_cast<unsigned>(height));
    gif += std::string("\x00\x02\x02\x44\x01\x00\x3B", 7); // LZW data for one pixel, end
    return gif;
}

std::string tiffOfNoSize() {
    std::string tiff("II*\0", 4);
    // Offset of the directory, right after this 8-byte header. The directory holds two 12-byte
    // entries, and the closing zero says that no other follows.
    putLittle32(tiff, 8);
    putLittle16(tiff, 2);
    for (const unsigned tag : {256U, 257U}) { // ImageWidth, ImageLength: LONG 0
        putLittle16(tiff, tag);
        putLittle16(tiff, 4);
        putLittle32(tiff, 1);
        putLittle32(tiff, 0);
    }
    putLittle32(tiff, 0);
    return tiff;
}

std::string lossyWebp(const QImage& image, int quality) {
    // This format keeps the bytes in R, G, B, A order on any machine, as libwebp's RGBA functions
    // read them.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(),
                       static_cast<int>(rgba.bytesPerLine()), static_cast<float>(quality), &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

std::string losslessWebp(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        throw std::runtime_error("libwebp version mismatch");
    }
    config.lossless = 1;
    config.method = 0; // the fastest: fixtures need the format, not the smallest file
    config.quality = 0;
    // Must be set before the import, so that the pixels are kept as ARGB for lossless coding and
    // not converted to YUV. The import also relies on the width and height set below.
    picture.use_argb = 1;
    picture.width = rgba.width();
    picture.height = rgba.height();
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    WebPPictureImportRGBA(&picture, rgba.constBits(), static_cast<int>(rgba.bytesPerLine()));
    const bool encoded = WebPEncode(&config, &picture) != 0;
    // Frees the picture's pixels but not the encoded bytes, which belong to the writer and are
    // cleared after the copy. The result is checked only after both releases, so the throw leaves
    // nothing allocated by libwebp behind.
    WebPPictureFree(&picture);
    std::string bytes(reinterpret_cast<const char*>(writer.mem), writer.size);
    WebPMemoryWriterClear(&writer);
    if (!encoded) {
        throw std::runtime_error("WebP encoding failed");
    }
    return bytes;
}

std::string progressiveJpeg(const QImage& image, int quality) {
    return jpegOf(image, quality, {.progressive = true});
}

std::string fullChromaJpeg(const QImage& image, int quality) {
    return jpegOf(image, quality, {.fullChroma = true});
}

// Rows here are MCU rows, 16 pixels high at 4:2:0. With rows = 1, a picture 600 pixels high has 38
// of them and so 37 markers between them.
std::string restartJpeg(const QImage& image, unsigned rows) {
    return jpegOf(image, 90, {.restartRows = rows});
}

std::string flatJpeg(int width, int height, QRgb colour) {
    // One row serves for the whole height, so a very tall picture needs no more memory for its
    // pixels than a low one.
    std::vector<JSAMPLE> row;
    for (int x = 0; x < width; ++x) {
        row.insert(row.end(),
                   {static_cast<JSAMPLE>(qRed(colour)), static_cast<JSAMPLE>(qGreen(colour)),
                    static_cast<JSAMPLE>(qBlue(colour))});
    }
    return encodeRows(width, height, 60, {}, [&](int) { return row.data(); });
}

std::string cmykJpeg(const QImage& image) {
    return jpegOf(image, 90, {.cmyk = true});
}

std::string interlacedPng(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    putBig32(header, static_cast<std::uint32_t>(image.width()));
    putBig32(header, static_cast<std::uint32_t>(image.height()));
    header += std::string("\x08\x02\x00\x00\x01", 5); // 8-bit RGB, Adam7
    pngChunk(png, "IHDR", header);
    // The seven passes' rows, each with filter byte 0.
    constexpr int X0[] = {0, 4, 0, 2, 0, 1, 0};
    // X0 and Y0 are each pass's first column and row, DX and DY the steps between its pixels. An 8
    // by 8 picture gives 15 rows over the seven passes: 15 filter bytes and 192 bytes of colour,
    // 207 in total.
    constexpr int Y0[] = {0, 0, 4, 0, 2, 0, 1};
    constexpr int DX[] = {8, 8, 4, 4, 2, 2, 1};
    constexpr int DY[] = {8, 8, 8, 4, 4, 2, 2};
    std::string raw;
    for (int pass = 0; pass < 7; ++pass) {
        // A pass without columns must add nothing, not even filter bytes: at a width of 1, the
        // passes starting at columns 4, 2 and 1 drop out. A pass without rows needs no such check,
        // as its loop does not run.
        if (X0[pass] >= image.width()) {
            continue;
        }
        for (int y = Y0[pass]; y < image.height(); y += DY[pass]) {
            raw.push_back('\0');
            const uchar* row = image.constScanLine(y);
            for (int x = X0[pass]; x < image.width(); x += DX[pass]) {
                raw.append(reinterpret_cast<const char*>(row + 3 * x), 3);
            }
        }
    }
    std::vector<Bytef> packed(compressBound(raw.size()));
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    pngChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
    pngChunk(png, "IEND", "");
    return png;
}

} // namespace ambertide::fixtures
