#pragma once
// Image fixtures made at run time: photos with EXIF orientation, PNGs with transparency.

#include <QColor>
#include <QImage>
#include <string>

namespace ambertide::fixtures {

// JPEG bytes of the image with an EXIF orientation tag (none when orientation is 0).
std::string jpegWithOrientation(const QImage& image, int orientation, int quality = 95);

// The JPEG with an EXIF orientation tag put in front of its other segments.
std::string withOrientation(const std::string& jpeg, int orientation);

// Four solid quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
QImage quadrants(int width, int height);

// A photo-like picture: smooth gradients with fine detail, so codecs work as on real photos.
QImage photoLike(int width, int height);

std::string pngBytes(const QImage& image);

} // namespace ambertide::fixtures
