/*
 * Turns photo bytes of several formats into an upright, reduced QImage, and holds the size,
 * orientation and scaling helpers this needs. decodeUpright picks a decoder from the leading bytes
 * of the data. A format decoder has three outcomes: a picture, an UnsupportedImageError that ends
 * the attempt, or nothing, which passes the data on to Qt's reader. Sizes are checked before
 * pixels are decoded, the target size comes from reducedSize, and turning comes after reducing
 * except for JPEG and HEIF, whose decoders deliver upright pixels.
 */
#include "render/heif_decode.hpp"
#include "render/image_io_utils.hpp"
#include "render/jpeg_codec.hpp"
#include "render/png_decode.hpp"
#include "render/webp_decode.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace ambertide {

namespace {

// Wraps the bytes without copying them, so the caller's data must outlive the array and each
// buffer and reader built on it.
QByteArray borrowed(std::string_view data) {
    return QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
}

// Maps Qt's transformation flags to EXIF numbers. No transformation falls to the default, 1, which
// drawUpright leaves alone.
int orientationOf(QImageIOHandler::Transformations t) {
    using T = QImageIOHandler;
    switch (static_cast<int>(t)) {
    case T::TransformationMirror:
        return 2;
    case T::TransformationRotate180:
        return 3;
    case T::TransformationFlip:
        return 4;
    case T::TransformationFlipAndRotate90:
        return 5;
    case T::TransformationRotate90:
        return 6;
    case T::TransformationMirrorAndRotate90:
        return 7;
    case T::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

bool turnsQuarter(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

QImage reduce(const QImage& image, PixelSize target) {
    // An exact match shares the pixels and avoids a needless resampling.
    if (image.width() == target.width && image.height() == target.height) {
        return image;
    }
    return scaledSmooth(image, target.width, target.height);
}

// Pixel size as stored, before EXIF orientation, from the header only.
PixelSize readStoredSize(std::string_view data) {
    QByteArray bytes = borrowed(data);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
        throw UnsupportedImageError::unreadable();
    }
    return {size.width(), size.height()};
}

std::optional<QImage> decodeJpeg(std::string_view data, int maxEdge) {
    QImageReader reader;
    QByteArray bytes = borrowed(data);
    QBuffer buffer(&bytes);
    reader.setDevice(&buffer);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    // Nothing here is not yet a failure: decodeUpright then tries decodeWithQt.
    if (!full.isValid()) {
        return std::nullopt;
    }
    checkPhotoPixels({full.width(), full.height()});
    const int orientation = orientationOf(reader.transformation());
    // The target is worked out for the upright picture. A stored 4000 x 3000 photo of orientation
    // 6 is 3000 x 4000 upright, and with maxEdge 2000 the target is 1500 x 2000.
    const PixelSize upright = turnsQuarter(orientation) ? PixelSize{full.height(), full.width()}
                                                        : PixelSize{full.width(), full.height()};
    const PixelSize target = reducedSize(upright, maxEdge);
    QImage decoded;
    // The longer edge is the same number before and after a quarter turn, so it can be passed
    // without regard to orientation. The decoder may return a larger picture than the target;
    // `reduce` then brings it to the exact size.
    switch (detail::decodeJpegUpright(data, std::max(target.width, target.height), orientation,
                                      decoded)) {
    case detail::JpegDecode::decoded:
        return reduce(decoded, target);
    case detail::JpegDecode::tooLarge:
        throw UnsupportedImageError::tooLarge();
    case detail::JpegDecode::damaged:
        throw UnsupportedImageError::unreadable();
    case detail::JpegDecode::unsuitable:
    case detail::JpegDecode::failed:
        break;
    }
    // Qt decodes what this decoder does not (four-colour JPEGs), making up what is missing.
    if (detail::checkJpegData(data) == detail::JpegDecode::damaged) {
        throw UnsupportedImageError::unreadable();
    }
    return std::nullopt;
}

// Interlaced PNGs up to this size are decoded whole, so every row counts; larger ones are read
// from their odd rows.
constexpr std::int64_t WHOLE_INTERLACED_PNG_PIXELS = 32'000'000;

bool isInterlacedPng(std::string_view data) {
    // The interlace method is the last byte of IHDR, which always comes first.
    return data.size() > 28 && static_cast<unsigned char>(data[28]) != 0;
}

std::optional<QImage> decodePng(std::string_view data, int maxEdge) {
    const PixelSize stored = readStoredSize(data);
    checkPhotoPixels(stored);
    if (isInterlacedPng(data) &&
        static_cast<std::int64_t>(stored.width) * stored.height <= WHOLE_INTERLACED_PNG_PIXELS) {
        // Hands the file to decodeWithQt: 8000 x 4000 is exactly 32,000,000 pixels and still goes
        // that way.
        return std::nullopt;
    }
    const PixelSize target = reducedSize(stored, maxEdge);
    auto image = detail::decodePngReduced(data, target);
    if (!image) {
        throw UnsupportedImageError::unreadable();
    }
    // Turned after reducing, so fewer pixels are moved. The target could be taken from the stored
    // size because a quarter turn does not change which length is the longer.
    return drawUpright(reduce(*image, target), readOrientation(data));
}

std::optional<QImage> decodeWebp(std::string_view data, int maxEdge) {
    const auto header = detail::webpHeader(data);
    // decodeUpright sends everything that is not HEIF, JPEG or PNG here, so a missing WebP header
    // means another format, not a broken file.
    if (!header || header->animated) {
        return std::nullopt;
    }
    checkPhotoPixels(header->size);
    // The lossless decoder rebuilds the whole picture before scaling it.
    if (header->lossless &&
        static_cast<std::int64_t>(header->size.width) * header->size.height * 4 >
            DECODE_BUDGET_BYTES) {
        throw UnsupportedImageError::tooLarge();
    }
    auto image = detail::decodeWebpReduced(data, reducedSize(header->size, maxEdge));
    if (!image) {
        throw UnsupportedImageError::unreadable();
    }
    return drawUpright(*image, readOrientation(data));
}

// Everything else Qt reads (GIF, BMP, TIFF, animated WebP, interlaced PNG) is decoded whole, so
// it must fit the decode budget as it is.
std::optional<QImage> decodeWithQt(std::string_view data, int maxEdge) {
    QByteArray bytes = borrowed(data);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // Keeps Qt from turning the picture itself; drawUpright does it below, and doing both would
    // turn it twice.
    reader.setAutoTransform(false);
    // Qt takes this limit in megabytes, hence the shift: 288. It also covers files whose header
    // gives no size, which skip the pixel check below.
    reader.setAllocationLimit(static_cast<int>(DECODE_BUDGET_BYTES >> 20));
    const QSize declared = reader.size();
    if (declared.isValid()) {
        checkPhotoPixels({declared.width(), declared.height()});
    }
    const int orientation = orientationOf(reader.transformation());
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    // Premultiplied before scaling, so that the colours of transparent pixels do not bleed into
    // visible neighbours.
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    image.convertTo(format);
    return drawUpright(reduce(image, reducedSize({image.width(), image.height()}, maxEdge)),
                       orientation);
}

} // namespace

PixelSize reducedSize(PixelSize size, int maxEdge) {
    const int longer = std::max(size.width, size.height);
    // A maxEdge below 1 means no limit, and a picture is never enlarged.
    if (maxEdge < 1 || longer <= maxEdge) {
        return size;
    }
    const double scale = static_cast<double>(maxEdge) / longer;
    const auto shorter = [&](int edge) {
        // With maxEdge 1024, 4000 x 3000 has scale 0.256 and becomes 1024 x 768. The lower bound
        // matters for thin pictures: with maxEdge 1000, 10000 x 2 would round to a height of 0 and
        // gets 1.
        return std::max(1, static_cast<int>(std::round(edge * scale)));
    };
    return size.width >= size.height ? PixelSize{maxEdge, shorter(size.height)}
                                     : PixelSize{shorter(size.width), maxEdge};
}

int readOrientation(std::string_view data) {
    QByteArray bytes = borrowed(data);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    return orientationOf(reader.transformation());
}

PixelSize readUprightSize(std::string_view data) {
    if (hasHeifBrand(data)) {
        // Returned without asking for the orientation, since this size is already upright;
        // swapping again would undo it.
        if (const auto size = detail::heifSize(data)) {
            return *size;
        }
        throw UnsupportedImageError::unreadable();
    }
    const PixelSize size = readStoredSize(data);
    if (turnsQuarter(readOrientation(data))) {
        return {size.height, size.width};
    }
    return size;
}

void checkPhotoPixels(PixelSize size) {
    // The limit itself is allowed: 10000 x 10000 passes.
    if (static_cast<std::int64_t>(size.width) * size.height > MAX_PHOTO_PIXELS) {
        throw UnsupportedImageError::tooLarge();
    }
}

QImage drawUpright(const QImage& image, int orientation) {
    // This path keeps any transparency; turned pictures are flattened at the end.
    if (orientation < 2) {
        return image;
    }
    orientation = std::min(orientation, 8);
    // Every orientation is an exact pixel permutation; the rotations use Qt's memory rotation.
    QImage turned;
    switch (orientation) {
    case 2:
        turned = image.mirrored(true, false);
        break;
    case 3:
        turned = image.mirrored(true, true);
        break;
    case 4:
        turned = image.mirrored(false, true);
        break;
    case 5:
        // The quarter turn clockwise takes stored (x, y) to (height - 1 - y, x), and the mirroring
        // then gives (y, x), a transposition. Case 7 mirrors the other way and ends at (height - 1
        // - y, width - 1 - x).
        turned = image.transformed(QTransform().rotate(90)).mirrored(true, false);
        break;
    case 6:
        turned = image.transformed(QTransform().rotate(90));
        break;
    case 7:
        turned = image.transformed(QTransform().rotate(90)).mirrored(false, true);
        break;
    default:
        turned = image.transformed(QTransform().rotate(270));
        break;
    }
    return flattenedOnBlack(turned);
}

QImage flattenedOnBlack(const QImage& image) {
    if (!image.hasAlphaChannel()) {
        return image.format() == QImage::Format_RGB32 ? image
                                                      : image.convertToFormat(QImage::Format_RGB32);
    }
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull()) {
        throw std::runtime_error("Could not create a drawing surface");
    }
    flat.fill(Qt::black);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    // Ends painting before the image is handed out, so no painter is still active on it.
    painter.end();
    return flat;
}

QImage decodeUpright(std::string_view data, int maxEdge) {
    std::optional<QImage> image;
    // HEIF data that libheif cannot read is refused at once and never reaches Qt's reader.
    if (hasHeifBrand(data)) {
        const auto size = detail::heifSize(data);
        if (!size) {
            throw UnsupportedImageError::unreadable();
        }
        checkPhotoPixels(*size);
        image = detail::decodeHeifReduced(data, reducedSize(*size, maxEdge));
        if (!image) {
            throw UnsupportedImageError::unreadable();
        }
    } else if (detail::isJpeg(data)) {
        image = decodeJpeg(data, maxEdge);
    } else if (detail::isPng(data)) {
        image = decodePng(data, maxEdge);
    } else {
        image = decodeWebp(data, maxEdge);
    }
    if (!image) {
        // Second chance for whatever the chosen decoder declined by returning nothing.
        image = decodeWithQt(data, maxEdge);
    }
    if (!image || image->isNull()) {
        throw UnsupportedImageError::unreadable();
    }
    return *image;
}

QImage scaledSmooth(const QImage& image, int width, int height) {
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

CoverWindow coverWindow(int imageWidth, int imageHeight, int width, int height) {
    // The larger of the two ratios makes the picture cover both edges. For 4000 x 3000 into 1000 x
    // 1000 the ratios are 0.25 and 0.333, so the window is 3000 x 3000 at x 500, y 0.
    const double s = std::max(static_cast<double>(width) / imageWidth,
                              static_cast<double>(height) / imageHeight);
    // The clamp keeps at least one pixel and stays inside the image: 500 x 1 into 100 x 1000 has s
    // = 1000, so the width rounds from 0.1 to 0 and is raised to 1.
    const int cw = std::clamp(static_cast<int>(std::lround(width / s)), 1, imageWidth);
    const int ch = std::clamp(static_cast<int>(std::lround(height / s)), 1, imageHeight);
    return {(imageWidth - cw) / 2, (imageHeight - ch) / 2, cw, ch};
}

QImage coverFitted(const QImage& image, int width, int height) {
    // Only the part of the photo that stays visible is scaled: scaling the whole photo first
    // would make a huge image of a very wide or very tall one (a 4096 x 1 strip on the wall).
    const CoverWindow w = coverWindow(image.width(), image.height(), width, height);
    if (w.width == image.width() && w.height == image.height()) {
        return scaledSmooth(image, width, height);
    }
    if (image.depth() % 8 != 0 || image.colorCount() > 0) { // no plain pixels to read in place
        return scaledSmooth(image.copy(w.x, w.y, w.width, w.height), width, height);
    }
    // Read in place: a copy of the visible part would be tens of megabytes per wall strip width.
    const QImage visible(image.constBits() +
                             static_cast<std::ptrdiff_t>(w.y) * image.bytesPerLine() +
                             static_cast<std::ptrdiff_t>(w.x) * (image.depth() / 8),
                         w.width, w.height, image.bytesPerLine(), image.format());
    return scaledSmooth(visible, width, height);
}

} // namespace ambertide
