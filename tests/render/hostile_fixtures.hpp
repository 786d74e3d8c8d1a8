#pragma once
// Photos a hostile client could send, made at run time: headers that declare far more pixels than
// the few bytes behind them, and files of types or sizes the intake cannot use.

#include <QImage>
#include <string>

namespace ambertide::fixtures {

// A small progressive JPEG whose frame header declares width x height, 4:2:0 or 4:4:4.
std::string progressiveJpegDeclaring(int width, int height, bool fullChroma);

// A PNG whose header declares width x height; the pixel data is a few rows of zeros.
std::string pngDeclaring(int width, int height);

// A lossless WebP header declaring width x height (at most 16384 each), then a few bytes.
std::string losslessWebpDeclaring(int width, int height);

// A GIF whose screen and image declare width x height, with one pixel of data.
std::string gifDeclaring(int width, int height);

// A TIFF whose only directory declares a picture of 0 x 0 pixels.
std::string tiffOfNoSize();

// Real WebP encodings of the image.
std::string lossyWebp(const QImage& image, int quality = 85);
std::string losslessWebp(const QImage& image);

// A progressive JPEG of the image, 4:2:0.
std::string progressiveJpeg(const QImage& image, int quality = 90);

// A baseline JPEG of the image with chroma at full size (4:4:4).
std::string fullChromaJpeg(const QImage& image, int quality = 90);

// A baseline JPEG of the image with a restart marker after every `rows` rows of blocks.
std::string restartJpeg(const QImage& image, unsigned rows);

// A baseline JPEG of width x height in one colour, made row by row: never held whole.
std::string flatJpeg(int width, int height, QRgb colour);

// A four-colour (CMYK) JPEG of the image, inks inverted as Adobe writes them.
std::string cmykJpeg(const QImage& image);

// An Adam7-interlaced 8-bit RGB PNG of the image.
std::string interlacedPng(const QImage& image);

} // namespace ambertide::fixtures
