/*
 * Reads WebP headers and decodes still pictures with libwebp, straight into the memory of a
 * QImage. Both entry points parse the bitstream header through the same helper and answer an
 * unreadable file with nullopt. The pixels are written once, already scaled and in Qt's channel
 * order, so no second image or conversion is needed.
 */
#include "render/webp_decode.hpp"

#include <QSysInfo>
#include <webp/decode.h>

namespace ambertide::detail {

static_assert(QSysInfo::ByteOrder == QSysInfo::LittleEndian, "BGRA bytes are ARGB32 pixels");

namespace {

bool readFeatures(std::string_view data, WebPBitstreamFeatures& features) {
    return WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                           &features) == VP8_STATUS_OK;
}

} // namespace

std::optional<WebpHeader> webpHeader(std::string_view data) {
    WebPBitstreamFeatures features{};
    if (!readFeatures(data, features) || features.width < 1 || features.height < 1) {
        return std::nullopt;
    }
    // libwebp reports format 2 for a lossless bitstream; an animated file may mix formats and
    // report 0.
    return WebpHeader{
        {features.width, features.height}, features.format == 2, features.has_animation != 0};
}

std::optional<QImage> decodeWebpReduced(std::string_view data, PixelSize target) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || !readFeatures(data, config.input) ||
        config.input.has_animation) {
        return std::nullopt;
    }
    const bool alpha = config.input.has_alpha != 0;
    QImage out(target.width, target.height,
               alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // QImage comes back null for a width or height below 1 or when its memory cannot be had.
    if (out.isNull()) {
        return std::nullopt;
    }
    if (target.width != config.input.width || target.height != config.input.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width;
        config.options.scaled_height = target.height;
    }
    // Premultiplied BGRA in memory is Qt's ARGB32 on little-endian machines.
    config.output.colorspace = alpha ? MODE_bgrA : MODE_BGRA;
    // libwebp writes into the QImage's own rows, so stride and size must be Qt's. The free below
    // then leaves these pixels alone.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.bits();
    config.output.u.RGBA.stride = static_cast<int>(out.bytesPerLine());
    config.output.u.RGBA.size = static_cast<std::size_t>(out.sizeInBytes());
    const bool decoded = WebPDecode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                    &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    if (!decoded) {
        return std::nullopt;
    }
    return out;
}

} // namespace ambertide::detail
