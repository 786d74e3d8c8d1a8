#include "render/heif_decode.hpp"
#include "render/image_io_utils.hpp"
#include "render/jpeg_codec.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace ambertide {

namespace {

QByteArray borrowed(std::string_view data) {
    return QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
}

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

// The size with the longer edge at most `maxEdge`, the other in proportion, rounded.
PixelSize reducedSize(PixelSize size, int maxEdge) {
    const int longer = std::max(size.width, size.height);
    if (maxEdge < 1 || longer <= maxEdge) {
        return size;
    }
    const double scale = static_cast<double>(maxEdge) / longer;
    const auto shorter = [&](int edge) {
        return std::max(1, static_cast<int>(std::round(edge * scale)));
    };
    return size.width >= size.height ? PixelSize{maxEdge, shorter(size.height)}
                                     : PixelSize{shorter(size.width), maxEdge};
}

QImage reduce(const QImage& image, PixelSize target) {
    if (image.width() == target.width && image.height() == target.height) {
        return image;
    }
    return scaledSmooth(image, target.width, target.height);
}

std::optional<QImage> decodeJpeg(std::string_view data, int maxEdge) {
    QImageReader reader;
    QByteArray bytes = borrowed(data);
    QBuffer buffer(&bytes);
    reader.setDevice(&buffer);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (!full.isValid()) {
        return std::nullopt;
    }
    const int orientation = orientationOf(reader.transformation());
    const PixelSize upright = turnsQuarter(orientation) ? PixelSize{full.height(), full.width()}
                                                        : PixelSize{full.width(), full.height()};
    const PixelSize target = reducedSize(upright, maxEdge);
    const auto decoded =
        detail::decodeJpegUpright(data, std::max(target.width, target.height), orientation);
    if (!decoded) {
        return std::nullopt;
    }
    return reduce(*decoded, target);
}

std::optional<QImage> decodeWithQt(std::string_view data, int maxEdge) {
    QByteArray bytes = borrowed(data);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(DECODE_LIMIT_MB);
    const int orientation = orientationOf(reader.transformation());
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    image.convertTo(format);
    return drawUpright(reduce(image, reducedSize({image.width(), image.height()}, maxEdge)),
                       orientation);
}

} // namespace

int readOrientation(std::string_view data) {
    QByteArray bytes = borrowed(data);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    return orientationOf(reader.transformation());
}

PixelSize readUprightSize(std::string_view data) {
    if (hasHeifBrand(data)) {
        if (const auto size = detail::heifSize(data)) {
            return *size;
        }
        throw UnsupportedImageError::unreadable();
    }
    QByteArray bytes = borrowed(data);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
        throw UnsupportedImageError::unreadable();
    }
    if (turnsQuarter(orientationOf(reader.transformation()))) {
        return {size.height(), size.width()};
    }
    return {size.width(), size.height()};
}

QImage drawUpright(const QImage& image, int orientation) {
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
    painter.end();
    return flat;
}

QImage decodeUpright(std::string_view data, int maxEdge) {
    std::optional<QImage> image;
    if (hasHeifBrand(data)) {
        if (auto decoded = detail::decodeHeif(data)) {
            image = reduce(*decoded, reducedSize({decoded->width(), decoded->height()}, maxEdge));
        }
    } else if (detail::isJpeg(data)) {
        image = decodeJpeg(data, maxEdge);
    }
    if (!image) {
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

QImage coverFitted(const QImage& image, int width, int height) {
    // Only the part of the photo that stays visible is scaled: scaling the whole photo first
    // would make a huge image of a very wide or very tall one (a 4096 x 1 strip on the wall).
    const double s = std::max(static_cast<double>(width) / image.width(),
                              static_cast<double>(height) / image.height());
    const int cw = std::clamp(static_cast<int>(std::lround(width / s)), 1, image.width());
    const int ch = std::clamp(static_cast<int>(std::lround(height / s)), 1, image.height());
    const QImage visible =
        cw == image.width() && ch == image.height()
            ? image
            : image.copy((image.width() - cw) / 2, (image.height() - ch) / 2, cw, ch);
    return scaledSmooth(visible, width, height);
}

} // namespace ambertide
