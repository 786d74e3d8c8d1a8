#pragma once
// Small PNG images for the stand-in's clip thumbnails. Pure functions.

#include <cstdint>
#include <string>

namespace ambertide::detail {

// A width x height PNG of one colour, as file bytes.
std::string solidPng(int width, int height, std::uint8_t red, std::uint8_t green,
                     std::uint8_t blue);

// A thumbnail of the file: a PNG scaled down to at most 160 pixels wide; for other files, a
// colour taken from the file's bytes, so that different files give different images. Empty
// when the file cannot be read.
std::string thumbnailForFile(const std::string& path);

} // namespace ambertide::detail
