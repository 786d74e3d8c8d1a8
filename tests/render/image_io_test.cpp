/*
 * Checks the image helpers that turn uploaded bytes into upright, size-limited pictures, encode
 * pictures again and blur or scale alpha masks. Inputs are made at run time, and the expected
 * results come from a second, simpler source: a table of EXIF positions, Qt's own reader or a blur
 * written straight from its formula. Lossless steps are compared exactly, while lossy formats are
 * sampled well inside flat areas with a tolerance. Refusals are checked by the kind of error or
 * its text, with headers patched to declare sizes the data does not have. The tests share no
 * state, so they can run in any order.
 */
#include "core/errors.hpp"
#include "fixtures.hpp"
#include "hostile_fixtures.hpp"
#include "render/image_io_utils.hpp"
#include "render_test_support.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <random>

namespace ambertide {
namespace {

using testing::near;

// The stored pixel that EXIF orientation `o` shows at upright position (u, v).
QPoint storedPosition(int o, int u, int v, int w, int h) {
    // w and h are the stored size, not the upright one. From 5 on the axes swap: u runs along the
    // stored height and v along the stored width. For a stored 3 x 2 image with orientation 6,
    // upright (0, 0) is stored (0, 1), the bottom left corner, and upright (1, 0) is stored (0,
    // 0).
    switch (o) {
    case 2:
        return {w - 1 - u, v};
    case 3:
        return {w - 1 - u, h - 1 - v};
    case 4:
        return {u, h - 1 - v};
    case 5:
        return {v, u};
    case 6:
        return {v, h - 1 - u};
    case 7:
        return {w - 1 - v, h - 1 - u};
    case 8:
    // EXIF defines 1 to 8. The value 9 is expected to be placed like 8, which pins what
    // drawUpright does just past the range.
    case 9:
        return {w - 1 - v, u};
    default:
        return {u, v};
    }
}

// For the 3 x 2 images used here red is 40, 100 or 160 and green 30 or 120, so no two pixels match
// and a misplaced one shows. Channels stay below 256 only up to x = 3 and y = 2; qRgb would wrap
// beyond that.
QImage distinctPixels(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb(40 + x * 60, 30 + y * 90, 200));
        }
    }
    return image;
}

TEST(DrawUpright, EveryOrientationPlacesEveryPixel) {
    const int w = 3;
    const int h = 2;
    const QImage stored = distinctPixels(w, h);
    for (int o = 2; o <= 9; ++o) {
        const QImage upright = drawUpright(stored, o);
        // Orientations from 5 on swap width and height.
        const bool quarter = o >= 5;
        ASSERT_EQ(upright.width(), quarter ? h : w) << o;
        ASSERT_EQ(upright.height(), quarter ? w : h) << o;
        for (int v = 0; v < upright.height(); ++v) {
            for (int u = 0; u < upright.width(); ++u) {
                const QPoint p = storedPosition(o, u, v, w, h);
                // Exact equality: turning or mirroring has to move pixels without resampling them.
                EXPECT_EQ(upright.pixel(u, v), stored.pixel(p))
                    << "orientation " << o << " at " << u << "," << v;
            }
        }
    }
}

TEST(DrawUpright, OrientationOneIsTheSameImage) {
    const QImage stored = distinctPixels(3, 2);
    // Equal cache keys mean both images share the same pixel data, so nothing was redrawn or
    // copied. 0, which is not an EXIF orientation, is treated like 1.
    EXPECT_EQ(drawUpright(stored, 1).cacheKey(), stored.cacheKey());
    EXPECT_EQ(drawUpright(stored, 0).cacheKey(), stored.cacheKey());
}

TEST(DrawUpright, TransparentAreasBecomeBlack) {
    QImage stored(4, 2, QImage::Format_ARGB32_Premultiplied);
    stored.fill(Qt::transparent);
    // One opaque white pixel among transparent ones: after the redraw it must appear once, neither
    // lost, doubled nor blended with its neighbours.
    stored.setPixel(0, 0, qRgba(255, 255, 255, 255));
    for (int o = 2; o <= 8; ++o) {
        const QImage upright = drawUpright(stored, o);
        int white = 0;
        for (int y = 0; y < upright.height(); ++y) {
            for (int x = 0; x < upright.width(); ++x) {
                const QRgb p = upright.pixel(x, y);
                EXPECT_EQ(qAlpha(p), 255);
                // The comparison adds 1 for each white pixel.
                white += p == qRgb(255, 255, 255);
                EXPECT_TRUE(p == qRgb(255, 255, 255) || p == qRgb(0, 0, 0)) << o;
            }
        }
        EXPECT_EQ(white, 1) << o;
    }
}

TEST(Orientation, JpegExifOrientationsDecodeUpright) {
    const int w = 64;
    const int h = 32;
    const QImage stored = fixtures::quadrants(w, h);
    for (int o = 1; o <= 8; ++o) {
        const auto jpeg = fixtures::jpegWithOrientation(stored, o);
        const bool quarter = o >= 5;
        const PixelSize size = readUprightSize(jpeg);
        EXPECT_EQ(size, (PixelSize{quarter ? h : w, quarter ? w : h})) << o;
        EXPECT_EQ(readOrientation(jpeg), o);
        // 4096 is far above the 64-pixel edge, so no scaling takes part and the size must equal
        // the one read from the header.
        const QImage upright = decodeUpright(jpeg, 4096);
        ASSERT_EQ(upright.width(), size.width) << o;
        ASSERT_EQ(upright.height(), size.height) << o;
        // Qt's own reading of the tag agrees.
        QByteArray bytes = QByteArray::fromStdString(jpeg);
        // The buffer only points at `bytes`, and the reader at the buffer, so both must outlive
        // the read.
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // QImageReader ignores the orientation tag unless asked to apply it.
        reader.setAutoTransform(true);
        const QImage byQt = reader.read();
        ASSERT_EQ(byQt.size(), upright.size()) << o;
        // Centres of the four upright quadrants show the stored quadrant they map to.
        for (const auto& [u, v] :
             {std::pair{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
            const int x = static_cast<int>(u * size.width);
            const int y = static_cast<int>(v * size.height);
            // The quadrant centres lie far from the colour borders, where JPEG blurs. With
            // orientation 6 the upright size is 32 x 64, so (0.25, 0.25) is pixel (8, 16), which
            // maps to stored (16, 23), in the bottom left quadrant.
            const QPoint p = storedPosition(o, x, y, w, h);
            EXPECT_TRUE(near(upright.pixel(x, y), stored.pixel(p))) << "orientation " << o;
            EXPECT_TRUE(near(upright.pixel(x, y), byQt.pixel(x, y))) << "orientation " << o;
        }
    }
}

TEST(Orientation, PhoneSizedSidewaysPhotoReportsUprightSize) {
    // The pixels are left uninitialised because only the size is checked.
    const auto jpeg =
        fixtures::jpegWithOrientation(QImage(4032, 3024, QImage::Format_RGB32), 6, 50);
    EXPECT_EQ(readUprightSize(jpeg), (PixelSize{3024, 4032}));
}

TEST(DecodeUpright, ReducesToTheLongerEdge) {
    struct Case {
        int w, h, orientation, maxEdge, expectW, expectH;
    };
    // w and h are stored sizes, the expected ones upright. 6000 x 4000 at 4096 gives 4000 x 4096 /
    // 6000 = 2730.67, rounded to 2731. 600 x 400 with orientation 6 stands 400 x 600 and becomes
    // 200 x 300. 800 x 600 is already below the limit and must not be enlarged.
    const Case cases[] = {
        {6000, 4000, 1, 4096, 4096, 2731}, {800, 600, 1, 4096, 800, 600},
        {600, 400, 6, 300, 200, 300},      {4000, 6000, 1, 4096, 2731, 4096},
        {64, 48, 1, 16, 16, 12},
    };
    for (const auto& c : cases) {
        QImage image(c.w, c.h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const auto jpeg = fixtures::jpegWithOrientation(image, c.orientation, 60);
        const QImage out = decodeUpright(jpeg, c.maxEdge);
        EXPECT_EQ(out.size(), QSize(c.expectW, c.expectH)) << c.w << "x" << c.h;
        EXPECT_TRUE(near(out.pixel(out.width() / 2, out.height() / 2), QColor(Qt::darkCyan).rgb()));
    }
    // Not a JPEG: the general path reduces too, and keeps transparency for the caller.
    QImage png(300, 100, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    const QImage out = decodeUpright(fixtures::pngBytes(png), 150);
    EXPECT_EQ(out.size(), QSize(150, 50));
    EXPECT_EQ(qAlpha(out.pixel(10, 10)), 0);
}

// Each format decodes straight to the reduced size: the quadrants stay in place and in colour,
// and transparency survives for the caller to flatten.
TEST(DecodeUpright, EveryFormatDecodesStraightToTheReducedSize) {
    const QImage photo = fixtures::quadrants(1200, 800);
    // The photo needs an alpha channel before its top left quadrant can be cleared.
    QImage clear = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 600; ++x) {
            clear.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
    struct Case {
        const char* name;
        std::string data;
        bool transparentCorner;
    };
    const std::vector<Case> cases = {
        {"progressive JPEG", fixtures::progressiveJpeg(photo), false},
        {"PNG", fixtures::pngBytes(photo), false},
        {"PNG with transparency", fixtures::pngBytes(clear), true},
        {"lossy WebP", fixtures::lossyWebp(photo, 90), false},
        {"lossless WebP with transparency", fixtures::losslessWebp(clear), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reduction is by four, so (40, 40) shows source pixel (160, 160), inside the cleared
        // 600 x 400 corner, and the other three sample points fall well inside their own
        // quadrants.
        const QImage out = decodeUpright(c.data, 300);
        ASSERT_EQ(out.size(), QSize(300, 200));
        if (c.transparentCorner) {
            EXPECT_EQ(qAlpha(out.pixel(40, 40)), 0);
        } else {
            EXPECT_TRUE(near(out.pixel(40, 40), QColor(Qt::red).rgb()));
        }
        EXPECT_TRUE(near(out.pixel(260, 40), QColor(Qt::green).rgb()));
        EXPECT_TRUE(near(out.pixel(40, 160), QColor(Qt::blue).rgb()));
        EXPECT_TRUE(near(out.pixel(260, 160), QColor(Qt::white).rgb()));
    }
}

TEST(DecodeUpright, JpegDeclaringAHugeSizeIsNotDecodedWhole) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    std::string jpeg = fixtures::jpegWithOrientation(image, 1, 60);
    // FF C0 starts the frame header of a baseline JPEG. After the marker come two bytes of length
    // and one of precision, so height and width begin at offset 5, two big-endian bytes each.
    const auto sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    const auto declaring = [&](const char* heightThenWidth) {
        std::string patched = jpeg;
        // The replacement has the same length as what it covers, so the rest of the file stays in
        // place and only the declared size changes.
        patched.replace(sof + 5, 4, std::string(heightThenWidth, 4));
        return patched;
    };
    // True only for a refusal as too large. A successful decode or an unreadable file gives false,
    // so a header refused for being cut off cannot pass for a size refusal.
    const auto tooLarge = [](const std::string& data, int maxEdge) {
        try {
            (void)decodeUpright(data, maxEdge);
        } catch (const UnsupportedImageError& error) {
            return error.kind() == UnsupportedImageError::Kind::TooLarge;
        }
        return false;
    };
    // 20000 x 15000 is more than any phone camera makes: refused even when reduced.
    const std::string huge = declaring("\x3A\x98\x4E\x20");
    // 3A 98 is 15000 and 4E 20 is 20000. Reading the size reports what the header says without
    // refusing it; the refusal belongs to decoding.
    EXPECT_EQ(readUprightSize(huge), (PixelSize{20000, 15000}));
    // A longest edge of 0 asks for the picture at full size.
    EXPECT_TRUE(tooLarge(huge, 0));
    EXPECT_TRUE(tooLarge(huge, 400));
    // 10000 x 10000 is within the limit: decoded at reduced size, but whole it would take
    // 400 MB of pixels. (A real photo of that size: a header alone would be refused as cut off.)
    const std::string large = fixtures::flatJpeg(10000, 10000, qRgb(0, 139, 139));
    EXPECT_EQ(decodeUpright(large, 400).size(), QSize(400, 400));
    EXPECT_TRUE(tooLarge(large, 0));
}

TEST(CoverFit, KeepsTheCentreOfWideAndExtremePhotos) {
    // Thirds red, green, blue: covering a square or a wall strip shows only the green centre.
    const auto thirds = [](int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, w / 3, h, Qt::red);
        // The middle band takes the remainder of the division: a width of 100000 gives 33333,
        // 33334 and 33333, so no column stays unpainted.
        painter.fillRect(w / 3, 0, w - 2 * (w / 3), h, Qt::green);
        painter.fillRect(w - w / 3, 0, w / 3, h, Qt::blue);
        return image;
    };
    struct Case {
        int w, h, boxW, boxH;
    };
    // The last is a one-pixel-high strip: scaled whole it would be 90 million pixels wide.
    for (const Case c :
         {Case{300, 100, 100, 100}, Case{300, 100, 360, 360}, Case{100000, 1, 3500, 909}}) {
        // In the first case the crop keeps columns 100 to 199, exactly the green third. In the
        // second the photo scales by 3.6 to 1080 x 360 and the box shows columns 360 to 719, again
        // just green, so a crop even slightly off centre brings red or blue to a corner. The strip
        // shows only about 3500 / 909, or four, of its source columns.
        const QImage out = coverFitted(thirds(c.w, c.h), c.boxW, c.boxH);
        ASSERT_EQ(out.size(), QSize(c.boxW, c.boxH)) << c.w << "x" << c.h;
        for (const QPoint p :
             {QPoint(0, 0), QPoint(c.boxW / 2, c.boxH / 2), QPoint(c.boxW - 1, c.boxH - 1)}) {
            EXPECT_TRUE(near(out.pixel(p), QColor(Qt::green).rgb())) << c.w << "x" << c.h;
        }
    }
}

TEST(DecodeUpright, UnreadableDataFails) {
    // No data at all, bytes of no image format, and a JPEG that ends right after its first
    // markers.
    for (const std::string& data : {std::string(), std::string("not an image at all"),
                                    std::string("\xFF\xD8\xFF\xE0 truncated", 14)}) {
        try {
            (void)decodeUpright(data, 100);
            FAIL() << "decoded " << data.size() << " bytes";
        } catch (const UnsupportedImageError& error) {
            EXPECT_EQ(error.kind(), UnsupportedImageError::Kind::Unreadable);
            // The message is pinned word for word.
            EXPECT_STREQ(error.what(), "That file isn't a readable image");
        }
        // Reading only the size must refuse the same data, since callers may ask for it without
        // decoding.
        EXPECT_THROW((void)readUprightSize(data), UnsupportedImageError);
    }
}

// A real HEIC made with libheif's own HEVC encoder, when this libheif has one.
std::optional<std::string> encodeHeic(const QImage& source) {
    // Returns nothing when libheif has no HEVC encoder and also when encoding or writing fails;
    // the tests then skip. The context, encoder and image are released by hand, so a new early
    // return has to free whatever exists by then.
    heif_encoder* encoder = nullptr;
    heif_context* context = heif_context_alloc();
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code !=
        heif_error_Ok) {
        heif_context_free(context);
        return std::nullopt;
    }
    heif_image* image = nullptr;
    heif_image_create(source.width(), source.height(), heif_colorspace_RGB,
                      heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, source.width(), source.height(), 8);
    // Rows may be padded, so each one starts at a multiple of the stride libheif reports, not of
    // width x 3.
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            uint8_t* out = plane + y * stride + x * 3;
            out[0] = static_cast<uint8_t>(qRed(p));
            out[1] = static_cast<uint8_t>(qGreen(p));
            out[2] = static_cast<uint8_t>(qBlue(p));
        }
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    const bool encoded =
        heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok;
    // The encoder and the source image can go before writing, because the context holds the
    // encoded picture. The context itself must live until the write is done.
    heif_encoder_release(encoder);
    heif_image_release(image);
    std::string bytes;
    // libheif hands the file's bytes to this callback, and `userdata` is the string passed to
    // heif_context_write. Appending keeps the result whole if the bytes come in several pieces,
    // and returning heif_error_Ok reports success.
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                           static_cast<std::string*>(userdata)->append(
                               static_cast<const char*>(data), size);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    // Writing is attempted only if the encoding succeeded.
    const bool written =
        encoded && heif_context_write(context, &writer, &bytes).code == heif_error_Ok;
    heif_context_free(context);
    if (!written) {
        return std::nullopt;
    }
    return bytes;
}

TEST(Heic, RealHeicDecodesUpright) {
    const auto heic = encodeHeic(fixtures::quadrants(128, 64));
    if (!heic) {
        GTEST_SKIP() << "libheif here has no HEVC encoder to make a HEIC fixture";
    }
    // The MIME type and the name both claim a JPEG, so only the content can give the format away.
    ASSERT_TRUE(looksLikeHeic("image/jpeg", "upload.jpg", *heic));
    EXPECT_EQ(readUprightSize(*heic), (PixelSize{128, 64}));
    const QImage image = decodeUpright(*heic, 64);
    EXPECT_EQ(image.size(), QSize(64, 32));
    // The points are centres of the red and the white quadrant at half size. The tolerance is wide
    // because the fixture is encoded with loss.
    EXPECT_TRUE(near(image.pixel(16, 8), qRgb(255, 0, 0), 40));
    EXPECT_TRUE(near(image.pixel(48, 24), qRgb(255, 255, 255), 40));
}

TEST(Heic, DeclaredHugeSizeIsRefusedBeforeDecoding) {
    auto heic = encodeHeic(fixtures::quadrants(128, 64));
    if (!heic) {
        GTEST_SKIP() << "libheif here has no HEVC encoder to make a HEIC fixture";
    }
    // The image spatial extent says 30000 x 30000: 3.6 GB of pixels from a file of a few KB.
    bool patched = false;
    // Each such box is patched, since a file may hold more than one. After the four letters come
    // four bytes of version and flags, then width and height in four bytes each, hence offsets 8
    // and 12.
    for (auto at = heic->find("ispe"); at != std::string::npos; at = heic->find("ispe", at + 4)) {
        for (const std::size_t field : {at + 8, at + 12}) {
            // 00 00 75 30 is 30000, big-endian. The explicit length is needed because the bytes
            // start with zeros, which would otherwise end the string at once.
            heic->replace(field, 4, std::string("\x00\x00\x75\x30", 4));
        }
        patched = true;
    }
    ASSERT_TRUE(patched);
    EXPECT_EQ(readUprightSize(*heic), (PixelSize{30000, 30000}));
    // Even a request for a 16-pixel edge is refused.
    EXPECT_THROW(decodeUpright(*heic, 16), UnsupportedImageError);
}

TEST(Encoding, PngKeepsPremultipliedPixels) {
    QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(255, 255, 255, 255));
    image.setPixel(2, 0, qRgba(0, 0, 0, 128));
    // The channels are already multiplied by alpha, so none may exceed 200. PNG stores straight
    // colour, here 100 x 255 / 200 = 127.5 for red, so the way there and back can round; the check
    // below allows a difference of 1.
    image.setPixel(3, 0, qRgba(100, 50, 0, 200));
    const auto png = pngData(image);
    QImage back =
        QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(back.size(), image.size());
    for (int x = 0; x < 4; ++x) {
        EXPECT_TRUE(near(back.pixel(x, 0), image.pixel(x, 0), 1)) << x;
    }
    // A null image has no pixels to encode and must raise an error instead of giving an empty
    // file.
    EXPECT_THROW(pngData(QImage()), ShowError);
}

TEST(Encoding, TallPngIsOneValidStream) {
    // Tall images are compressed in bands; the file must still decode to every pixel.
    QImage image(640, 900, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is only 0 or 255, so multiplying and dividing by it loses nothing and the
            // final comparison can be exact. The top 300 rows mix clear and opaque pixels; the
            // rows below are fully opaque. Clear pixels are written as plain 0, since
            // premultiplied colour under alpha 0 has to be zero.
            const int a = (x + y) % 3 == 0 ? 255 : (y < 300 ? 0 : 255);
            image.setPixel(x, y,
                           a == 0 ? 0 : qRgba((x * 7) % 256, (y * 3) % 256, (x ^ y) % 256, a));
        }
    }
    const auto png = pngData(image);
    const QImage back =
        QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_EQ(back, image);
}

TEST(Encoding, JpegQualityAndFailure) {
    const QImage photo = fixtures::photoLike(320, 240);
    const auto high = jpegData(photo, 92);
    const auto low = jpegData(photo, 40);
    // The same photo must take more bytes at quality 92 than at 40, which shows that the quality
    // setting reaches the encoder.
    EXPECT_GT(high.size(), low.size());
    const QImage back = QImage::fromData(reinterpret_cast<const uchar*>(high.data()),
                                         static_cast<int>(high.size()));
    EXPECT_EQ(back.size(), photo.size());
    EXPECT_TRUE(near(back.pixel(100, 100), photo.pixel(100, 100), 24));
    try {
        (void)jpegData(QImage(), 92);
        FAIL();
    } catch (const ShowError& error) {
        EXPECT_STREQ(error.what(), "Could not create JPEG destination");
    }
}

// Straight from the definition: the 2-D tent, edges repeated, one rounding.
PlanarMask referenceTent(const PlanarMask& mask, double sigma) {
    // The radius is at least 1: sigma 0.3 gives 0.735, raised to 1, and sigma 2 gives 4.9, raised
    // to 5.
    const int r = std::max(static_cast<int>(std::ceil(sigma * 2.45)), 1);
    const int m = r + 1;
    PlanarMask out = mask;
    // Reads come from `mask` and never from `out`, so pixels already blurred do not feed into
    // later ones. Positions outside are clamped to the nearest edge pixel.
    const auto at = [&](int x, int y) {
        return mask.pixels[std::clamp(y, 0, mask.height - 1) * mask.width +
                           std::clamp(x, 0, mask.width - 1)];
    };
    // On one axis the weights m - |i| add up to m x m: for r = 1 they are 1, 2, 1, which make 4.
    // Over both axes the total is m to the fourth power, so a flat area keeps its value.
    const std::int64_t divisor = static_cast<std::int64_t>(m) * m * m * m;
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            std::int64_t sum = 0;
            for (int j = -r; j <= r; ++j) {
                for (int i = -r; i <= r; ++i) {
                    sum += static_cast<std::int64_t>(m - std::abs(i)) * (m - std::abs(j)) *
                           at(x + i, y + j);
                }
            }
            // Adding half the divisor rounds to nearest. A lone 255 with r = 1 leaves 255 x 4 / 16
            // = 63.75 at its centre, stored as 64.
            out.pixels[y * mask.width + x] =
                static_cast<std::uint8_t>((sum + divisor / 2) / divisor);
        }
    }
    return out;
}

TEST(Masks, TentBlurMatchesTheDefinition) {
    // A fixed seed gives the same masks on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Several masks are smaller than the kernel: sigma 5 has radius 13 on a 7 x 4 mask, so
    // clamping at opposite edges happens within one sum. Single rows, single columns and a single
    // pixel are covered too.
    for (const auto& [w, h, sigma] : {std::tuple{9, 7, 0.3},
                                      {20, 13, 2.0},
                                      {7, 4, 5.0},
                                      {1, 1, 1.0},
                                      {33, 1, 3.0},
                                      {1, 17, 3.0},
                                      {1100, 1000, 1.5}}) { // the last in bands
        PlanarMask mask{std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h), w, h};
        for (auto& p : mask.pixels) {
            p = static_cast<std::uint8_t>(random() % 256);
        }
        // The match must be exact, so an implementation in several passes cannot round between
        // them.
        EXPECT_EQ(tentBlur(mask, sigma), referenceTent(mask, sigma))
            << w << "x" << h << " sigma " << sigma;
    }
    // Mostly empty, as text masks are: lone values and blocks, at the edges too.
    for (const auto& [w, h, sigma] :
         {std::tuple{60, 50, 2.0}, {300, 40, 6.0}, {5, 30, 1.0}, {1100, 1000, 1.5}}) {
        PlanarMask mask{std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, 0), w, h};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Blocks of 9 x 5 repeat every 97 columns and 89 rows, the side edges get a value
                // every seventh row, and about one pixel in 300 is set at random.
                const bool block = x % 97 < 9 && y % 89 < 5;
                const bool edge = x == 0 || x == w - 1;
                if (block || (edge && y % 7 == 0) || random() % 300 == 0) {
                    mask.pixels[static_cast<std::size_t>(y) * w + x] =
                        static_cast<std::uint8_t>(1 + random() % 255);
                }
            }
        }
        EXPECT_EQ(tentBlur(mask, sigma), referenceTent(mask, sigma))
            << "sparse " << w << "x" << h << " sigma " << sigma;
    }
}

TEST(Masks, TentBlurRadius) {
    // A bright dot spreads exactly R pixels: 1 for sigma 0.3, 5 for sigma 2.
    for (const auto& [sigma, radius] : {std::pair{0.3, 1}, {2.0, 5}}) {
        // The dot sits at the centre of 21 x 21, ten pixels from each side, so a reach of 5 does
        // not touch the clamped edges.
        PlanarMask dot{std::vector<std::uint8_t>(21 * 21, 0), 21, 21};
        dot.pixels[10 * 21 + 10] = 255;
        const auto blurred = tentBlur(dot, sigma);
        int reach = 0;
        for (int x = 0; x < 21; ++x) {
            // The outermost pixel is faint but survives rounding: for sigma 2, m is 6 and the
            // weight at distance 5 is 1 x 6 out of 1296, so 255 x 6 / 1296 = 1.18 becomes 1.
            if (blurred.pixels[10 * 21 + x] > 0) {
                reach = std::max(reach, std::abs(x - 10));
            }
        }
        EXPECT_EQ(reach, radius) << sigma;
    }
    const PlanarMask mask{{1, 2, 3, 4}, 2, 2};
    // A sigma of zero or less leaves the mask as it is; the minimum radius of 1 must not apply
    // here.
    EXPECT_EQ(tentBlur(mask, 0), mask);
    EXPECT_EQ(tentBlur(mask, -1), mask);
    // Width 0 with height 5: there are rows but no pixels, so no edge pixel exists to repeat.
    const PlanarMask empty{{}, 0, 5};
    EXPECT_EQ(tentBlur(empty, 3), empty);
}

TEST(Masks, SaturateMultiplyRoundsAndClamps) {
    const PlanarMask mask{{22, 21, 0, 255}, 4, 1};
    // 22 x 12 = 264 is clamped to 255, while 21 x 12 = 252 still fits.
    EXPECT_EQ(saturateMultiply(mask, 12).pixels, (std::vector<std::uint8_t>{255, 252, 0, 255}));
    EXPECT_EQ(saturateMultiply({{1, 3, 2, 200}, 4, 1}, 0.5).pixels,
              (std::vector<std::uint8_t>{1, 2, 1, 100})); // halves away from zero
    // A negative factor gives 0 instead of wrapping around to a large byte.
    EXPECT_EQ(saturateMultiply({{100}, 1, 1}, -1).pixels, (std::vector<std::uint8_t>{0}));
    // A long mask with empty stretches around its values.
    PlanarMask sparse{std::vector<std::uint8_t>(203, 0), 203, 1};
    // Values stand at the first and last position, alone and side by side, with long runs of zeros
    // between them. Adding 3 keeps each one above zero.
    for (const std::size_t at : {0, 7, 8, 30, 31, 32, 101, 200, 202}) {
        sparse.pixels[at] = static_cast<std::uint8_t>(at % 250 + 3);
    }
    for (const double factor : {12.0, 0.75}) {
        std::vector<std::uint8_t> expected;
        for (const auto v : sparse.pixels) {
            // Rounding comes before the clamp: at 0.75 the value 10 becomes 7.5 and then 8, and at
            // 12 the value 33 becomes 396 and then 255.
            expected.push_back(static_cast<std::uint8_t>(std::min(std::round(v * factor), 255.0)));
        }
        EXPECT_EQ(saturateMultiply(sparse, factor).pixels, expected) << factor;
    }
}

TEST(Masks, AlphaMaskAndImageFromMaskRoundTrip) {
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The four values differ, so taking a colour channel for the alpha would show; only 40 may
    // reach the mask.
    image.setPixel(1, 0, qRgba(10, 20, 30, 40));
    image.setPixel(2, 1, qRgba(255, 255, 255, 255));
    const PlanarMask mask = alphaMask(image);
    EXPECT_EQ(mask.width, 3);
    EXPECT_EQ(mask.height, 2);
    // Rows follow each other without padding: (1, 0) is entry 1 and (2, 1) is entry 1 x 3 + 2 = 5.
    EXPECT_EQ(mask.pixels, (std::vector<std::uint8_t>{0, 40, 0, 0, 0, 255}));
    const QImage black = imageFromMask(mask, 0, 0, 0);
    EXPECT_EQ(black.pixel(1, 0), qRgba(0, 0, 0, 40));
    EXPECT_EQ(black.pixel(2, 1), qRgba(0, 0, 0, 255));
    // The mask becomes the alpha of the new image unchanged, so extracting it again must give an
    // equal mask.
    EXPECT_EQ(alphaMask(black), mask);
}

} // namespace
} // namespace ambertide
