/*
 * Encodes pictures as PNG or JPEG and converts between pictures and 8-bit masks. Both encoders
 * refuse a null image with a ShowError, then give the pixels to a codec that returns the bytes.
 * The mask functions work in opposite directions: one keeps just the alpha of each pixel, the
 * other spreads one colour over such alpha values.
 */
#include "core/errors.hpp"
#include "render/image_io_utils.hpp"
#include "render/jpeg_codec.hpp"
#include "render/png_encode.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ambertide {

std::string pngData(const QImage& image) {
    if (image.isNull()) {
        throw ShowError::internalError("Could not create PNG destination");
    }
    const bool native = image.format() == QImage::Format_ARGB32_Premultiplied ||
                        image.format() == QImage::Format_RGB32;
    // Named so that converted pixels stay alive while encodePng reads them through the raw
    // pointer.
    const QImage source =
        native ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return encodePng({source.constBits(), source.width(), source.height(), source.bytesPerLine(),
                      PixelOrder::BGRA});
}

std::string jpegData(const QImage& image, int quality) {
    if (image.isNull()) {
        throw ShowError::internalError("Could not create JPEG destination");
    }
    auto bytes = detail::encodeJpeg(image, quality);
    if (!bytes) {
        throw ShowError::internalError("JPEG encode failed");
    }
    return std::move(*bytes);
}

PlanarMask alphaMask(const QImage& image) {
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    PlanarMask mask{
        std::vector<std::uint8_t>(static_cast<std::size_t>(source.width()) * source.height()),
        source.width(), source.height()};
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        // Mask rows are packed `width` bytes apart without padding, while image rows are reached
        // by scan line because QImage may pad them.
        auto* out = mask.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>(qAlpha(row[x]));
        }
    }
    return mask;
}

QImage imageFromMask(const PlanarMask& mask, double red, double green, double blue) {
    QImage image(mask.width, mask.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        throw std::runtime_error("Could not create mask context");
    }
    const auto channel = [](double c) {
        // Clamped first, so out-of-range input cannot spill into another channel: 1.7 gives 255,
        // and 0.5 gives 127.5, rounded to 128.
        return static_cast<unsigned>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
    };
    const unsigned r = channel(red);
    const unsigned g = channel(green);
    const unsigned b = channel(blue);
    for (int y = 0; y < mask.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* in = mask.pixels.data() + static_cast<std::size_t>(y) * mask.width;
        for (int x = 0; x < mask.width; ++x) {
            // Read as premultiplied: colour components are capped by alpha.
            const unsigned a = in[x];
            // Premultiplied pixels may not have a component above their alpha. With red 255 and a
            // mask byte of 128, both red and alpha are 128.
            row[x] = qRgba(static_cast<int>(std::min(r, a)), static_cast<int>(std::min(g, a)),
                           static_cast<int>(std::min(b, a)), static_cast<int>(a));
        }
    }
    return image;
}

} // namespace ambertide
