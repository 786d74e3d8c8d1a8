#pragma once
// Small solid-colour PNG images for the stand-in's clip thumbnails. Pure functions.

#include <cstdint>
#include <string>

namespace ambertide::detail {

// A width x height RGB PNG of one colour, as file bytes.
std::string solidPng(int width, int height, std::uint8_t red, std::uint8_t green,
                     std::uint8_t blue);

// A thumbnail standing for the file's content: its colour is derived from the file's bytes, so
// different files give different images and the same file the same one. Empty when the file
// cannot be read.
std::string thumbnailForFile(const std::string& path);

} // namespace ambertide::detail
