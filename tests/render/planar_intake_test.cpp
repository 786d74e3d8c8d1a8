#include "fixtures.hpp"
#include "hostile_fixtures.hpp"
#include "render/image_io_utils.hpp"
#include "render/jpeg_intake.hpp"

#include <QBuffer>
#include <QImageWriter>
#include <cmath>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

// Mean difference per channel between two images of the same size: JPEG noise is about 1, a
// wrong turn, a shifted plane or a stretched picture tens.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int v = 0; v < x.height(); ++v) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(v));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(v));
        for (int u = 0; u < x.width(); ++u) {
            total += std::abs(qRed(p[u]) - qRed(q[u])) + std::abs(qGreen(p[u]) - qGreen(q[u])) +
                     std::abs(qBlue(p[u]) - qBlue(q[u]));
        }
    }
    return total / (3.0 * x.width() * x.height());
}

QImage decoded(const std::string& jpeg) {
    return QImage::fromData(reinterpret_cast<const uchar*>(jpeg.data()),
                            static_cast<int>(jpeg.size()));
}

std::string grayJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image.convertToFormat(QImage::Format_Grayscale8));
    return bytes.toStdString();
}

const QImage& photo() {
    static const QImage image = fixtures::photoLike(800, 600);
    return image;
}

struct PlanarCase {
    const char* name;
    std::string data;
    int maxEdge;
};

// The display image and thumbnail made from planes match the general path's (RGB decode, turn,
// reduce, cover-fit) on every orientation, at full size and through DCT scaling and reduction.
TEST(PlanarIntake, MatchesTheGeneralPath) {
    std::vector<PlanarCase> cases;
    for (int o = 1; o <= 8; ++o) {
        cases.push_back({"4:2:0", fixtures::jpegWithOrientation(photo(), o, 90), 4096});
    }
    // 800 at 5/8 is 500, reduced to 480 x 360; chroma comes out at full size.
    for (const int o : {1, 6, 7}) {
        cases.push_back({"4:2:0 scaled", fixtures::jpegWithOrientation(photo(), o, 90), 480});
    }
    cases.push_back(
        {"4:4:4", fixtures::withOrientation(fixtures::fullChromaJpeg(photo()), 8), 4096});
    cases.push_back(
        {"progressive", fixtures::withOrientation(fixtures::progressiveJpeg(photo()), 5), 4096});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", orientation " +
                     std::to_string(readOrientation(c.data)) + ", longer edge " +
                     std::to_string(c.maxEdge));
        const auto planar = detail::intakeJpeg(c.data, {c.maxEdge, 92, 360, 82});
        ASSERT_TRUE(planar.has_value());
        const QImage expected = flattenedOnBlack(decodeUpright(c.data, c.maxEdge));
        const QImage display = decoded(planar->display);
        ASSERT_EQ(display.size(), expected.size());
        EXPECT_EQ(QSize(planar->width, planar->height), expected.size());
        EXPECT_LT(meanDifference(display, expected), 2.5);
        const QImage thumbnail = decoded(planar->thumbnail);
        ASSERT_EQ(thumbnail.size(), QSize(360, 360));
        EXPECT_LT(meanDifference(thumbnail, coverFitted(expected, 360, 360)), 2.5);
    }
}

// What planes cannot carry exactly is left to the general path.
TEST(PlanarIntake, LeavesOtherPhotosToTheGeneralPath) {
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"grayscale", grayJpeg(photo())},
        {"odd size", fixtures::jpegWithOrientation(fixtures::photoLike(801, 601), 6)},
        {"smaller than the thumbnail",
         fixtures::jpegWithOrientation(fixtures::photoLike(640, 300), 1)},
        {"not a JPEG", fixtures::pngBytes(photo())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(detail::intakeJpeg(c.data, {4096, 92, 360, 82}).has_value());
    }
}

TEST(PlanarIntake, RefusesWhatPassesTheLimitsBeforeDecoding) {
    EXPECT_THROW(detail::intakeJpeg(fixtures::progressiveJpegDeclaring(30000, 30000, false),
                                    {4096, 92, 360, 82}),
                 UnsupportedImageError);
}

} // namespace
} // namespace ambertide
