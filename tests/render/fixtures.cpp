/*
 * Makes test pictures by arithmetic or painting and encodes them in memory through Qt's image
 * writer. Orientation is not left to the writer: a small hand-built Exif segment is spliced into
 * the finished JPEG, so the coded picture data stays the same whatever the tag says.
 */
#include "fixtures.hpp"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <cmath>
#include <cstdint>

namespace ambertide::fixtures {

namespace {

std::string encoded(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes.toStdString();
}

// APP1 "Exif" segment holding a big-endian TIFF header and one IFD entry: Orientation.
std::string exifSegment(int orientation) {
    // The IFD offset of 8 counts from the "MM", not from the start of the segment. The value field
    // is four bytes wide, and a big-endian SHORT sits in its first two.
    const unsigned char body[] = {
        'E',  'x',
        'i',  'f',
        0,    0, // identifier
        'M',  'M',
        0,    42,
        0,    0,
        0,    8, // TIFF header, IFD at 8
        0,    1, // one entry
        0x01, 0x12,
        0,    3,
        0,    0,
        0,    1, // Orientation, SHORT, count 1
        0,    static_cast<unsigned char>(orientation),
        0,    0, // value
        0,    0,
        0,    0, // no next IFD
    };
    // A JPEG segment's length counts its own two bytes but not the marker: 32 bytes of body give
    // 34, stored as 0x00 0x22.
    const std::size_t length = sizeof body + 2;
    std::string segment{'\xFF', '\xE1', static_cast<char>(length >> 8),
                        static_cast<char>(length & 0xFF)};
    segment.append(reinterpret_cast<const char*>(body), sizeof body);
    return segment;
}

} // namespace

std::string jpegWithOrientation(const QImage& image, int orientation, int quality) {
    std::string jpeg = encoded(image.convertToFormat(QImage::Format_RGB32), "jpeg", quality);
    if (orientation == 0) {
        return jpeg;
    }
    return withOrientation(jpeg, orientation);
}

std::string withOrientation(const std::string& jpeg, int orientation) {
    // The first two bytes are the start-of-image marker, which must stay in front.
    return jpeg.substr(0, 2) + exifSegment(orientation) + jpeg.substr(2);
}

QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // With odd sizes the right and bottom quadrants take the extra pixel: a width of 5 splits into
    // 2 and 3.
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white);
    return image;
}

QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same picture on each run, so results can be compared between runs.
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits, which vary best in this kind of generator, give noise from -8 to
            // 7. The gradients stay between 20 and 220, so the sums remain within a byte.
            const int noise = static_cast<int>(seed >> 28) - 8;
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            const int r = static_cast<int>(120 + 100 * std::sin(6 * u + 2 * v)) + noise;
            const int g = static_cast<int>(110 + 90 * std::cos(5 * v - 3 * u)) + noise;
            const int b = static_cast<int>(100 + 80 * std::sin(9 * u * v)) + noise;
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

std::string pngBytes(const QImage& image) {
    return encoded(image, "png", -1);
}

} // namespace ambertide::fixtures
