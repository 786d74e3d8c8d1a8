#include "resolume-sim/sim_png.hpp"

#include <fstream>
#include <vector>
#include <zlib.h>

namespace ambertide::detail {

namespace {

void appendU32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    auto crc =
        crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    appendU32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::string solidPng(int width, int height, std::uint8_t red, std::uint8_t green,
                     std::uint8_t blue) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0'); // filter: none
        for (int x = 0; x < width; ++x) {
            raw.push_back(static_cast<char>(red));
            raw.push_back(static_cast<char>(green));
            raw.push_back(static_cast<char>(blue));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<Bytef> packed(packedSize);
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));

    std::string header;
    appendU32(header, static_cast<std::uint32_t>(width));
    appendU32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
    appendChunk(png, "IEND", "");
    return png;
}

std::string thumbnailForFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    // FNV-1a over the first 64 KiB is enough to tell cards apart.
    std::vector<char> buffer(64 * 1024);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::uint32_t hash = 2166136261u;
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
        hash = (hash ^ static_cast<std::uint8_t>(buffer[static_cast<std::size_t>(i)])) * 16777619u;
    }
    return solidPng(32, 18, static_cast<std::uint8_t>(hash >> 16),
                    static_cast<std::uint8_t>(hash >> 8), static_cast<std::uint8_t>(hash));
}

} // namespace ambertide::detail
