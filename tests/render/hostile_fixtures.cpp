#include "hostile_fixtures.hpp"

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

void putLittle16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putLittle32(std::string& out, std::uint32_t value) {
    putLittle16(out, value & 0xFFFF);
    putLittle16(out, value >> 16);
}

void pngChunk(std::string& out, const char* type, const std::string& data) {
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putBig32(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// Encodes RGB rows of the image with libjpeg, progressive or not, with the chroma sampling.
std::string jpegOf(const QImage& source, int quality, bool progressive, bool fullChroma) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.comp_info[0].h_samp_factor = fullChroma ? 1 : 2;
    info.comp_info[0].v_samp_factor = fullChroma ? 1 : 2;
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

} // namespace

std::string progressiveJpegDeclaring(int width, int height, bool fullChroma) {
    QImage tiny(16, 16, QImage::Format_RGB32);
    tiny.fill(Qt::darkCyan);
    std::string jpeg = jpegOf(tiny, 80, true, fullChroma);
    const auto sof = jpeg.find("\xFF\xC2");
    if (sof == std::string::npos) {
        throw std::runtime_error("no progressive frame header");
    }
    std::string size;
    size.push_back(static_cast<char>(height >> 8));
    size.push_back(static_cast<char>(height & 0xFF));
    size.push_back(static_cast<char>(width >> 8));
    size.push_back(static_cast<char>(width & 0xFF));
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
    const std::string zeros(4096, '\0');
    std::vector<Bytef> packed(compressBound(zeros.size()));
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(zeros.data()),
             zeros.size());
    pngChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
    pngChunk(png, "IEND", "");
    return png;
}

std::string losslessWebpDeclaring(int width, int height) {
    std::string payload("\x2F", 1);
    const std::uint32_t bits =
        static_cast<std::uint32_t>(width - 1) | (static_cast<std::uint32_t>(height - 1) << 14);
    putLittle32(payload, bits);
    payload += std::string(13, '\0');
    std::string riff = "RIFF";
    putLittle32(riff, static_cast<std::uint32_t>(4 + 8 + payload.size()));
    riff += "WEBPVP8L";
    putLittle32(riff, static_cast<std::uint32_t>(payload.size()));
    return riff + payload;
}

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
    picture.use_argb = 1;
    picture.width = rgba.width();
    picture.height = rgba.height();
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    WebPPictureImportRGBA(&picture, rgba.constBits(), static_cast<int>(rgba.bytesPerLine()));
    const bool encoded = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    std::string bytes(reinterpret_cast<const char*>(writer.mem), writer.size);
    WebPMemoryWriterClear(&writer);
    if (!encoded) {
        throw std::runtime_error("WebP encoding failed");
    }
    return bytes;
}

std::string progressiveJpeg(const QImage& image, int quality) {
    return jpegOf(image, quality, true, false);
}

std::string fullChromaJpeg(const QImage& image, int quality) {
    return jpegOf(image, quality, false, true);
}

} // namespace ambertide::fixtures
