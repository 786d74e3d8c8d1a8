// The stand-in's clip thumbnails, read back pixel by pixel.

#include "resolume-sim/sim_png.hpp"
#include "test_support.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

namespace ambertide::detail {
namespace {

// A decoded image with four bytes per pixel and rows packed without padding.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        // For a width of 160, the pixel at x 80, y 45 starts at byte (45 * 160 + 80) * 4 = 29120.
        // The widening to size_t comes before the multiplication, so that it cannot overflow 32
        // bits.
        return &rgba[(std::size_t(y) * width + x) * 4];
    }
};

png_image header(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
    png_image image;
    // libpng's simplified API needs the structure zeroed and its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    return image;
}

Picture decoded(const std::string& png) {
    png_image image = header(0, 0, 0);
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // The format must be set between the two read calls: the first fills in the file's own format,
    // and PNG_IMAGE_SIZE and the second call both follow whatever stands here. Grey pictures thus
    // come back as RGBA too.
    image.format = PNG_FORMAT_RGBA;
    Picture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr));
    return picture;
}

// Opaque red above, half-transparent blue below: 640 x 360, or its grey with alpha.
std::string twoHalves(std::uint32_t format) {
    const std::uint32_t channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
    std::vector<std::uint8_t> pixels(std::size_t(640) * 360 * channels);
    for (std::size_t i = 0; i < 640 * 360; ++i) {
        // The first 640 * 180 = 115200 pixels are the upper 180 rows.
        const bool top = i < 640 * 180;
        std::uint8_t* pixel = &pixels[i * channels];
        if (channels == 4) {
            // Green is never written and keeps the zero the vector was filled with.
            pixel[0] = top ? 255 : 0;
            pixel[2] = top ? 0 : 255;
        } else {
            pixel[0] = top ? 200 : 40;
        }
        // Alpha is the last channel in both formats: index 3 for RGBA, index 1 for grey with
        // alpha.
        pixel[channels - 1] = top ? 255 : 128;
    }
    png_image image = header(640, 360, format);
    png_alloc_size_t size = 0;
    // With no buffer given, this call only works out the size; the second one writes the bytes and
    // sets the size actually used.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

TEST(SimThumbnail, AveragesEachRowOfTheThumbnailFromItsOwnRowsOfThePicture) {
    testing::TempDir dir;
    struct Case {
        std::uint32_t format;
        std::vector<std::uint8_t> top, bottom;
    };
    for (const auto& c : {Case{PNG_FORMAT_RGBA, {255, 0, 0, 255}, {0, 0, 255, 128}},
                          Case{PNG_FORMAT_GA, {200, 200, 200, 255}, {40, 40, 40, 128}}}) {
        Picture thumb = decoded(thumbnailForFile(dir.write("halves.png", twoHalves(c.format))));
        ASSERT_EQ(thumb.width, 160u);
        ASSERT_EQ(thumb.height, 90u);
        // The picture shrinks by four each way, so thumbnail row 44 covers rows 176 to 179 and row
        // 45 covers rows 180 to 183. They meet exactly at the colour change, and a scaler off by
        // one row would mix the halves.
        for (std::uint32_t x : {0u, 80u, 159u}) {
            for (std::uint32_t y : {0u, 44u}) {
                EXPECT_EQ(std::vector(thumb.at(x, y), thumb.at(x, y) + 4), c.top) << x << "," << y;
            }
            for (std::uint32_t y : {45u, 89u}) {
                EXPECT_EQ(std::vector(thumb.at(x, y), thumb.at(x, y) + 4), c.bottom)
                    << x << "," << y;
            }
        }
    }
}

TEST(SimThumbnail, AFileThatIsNoWholePngGetsAColourOfItsBytes) {
    testing::TempDir dir;
    const std::string whole = twoHalves(PNG_FORMAT_RGBA);
    for (const std::string& bytes : {whole.substr(0, whole.size() / 2), std::string("not a png")}) {
        Picture thumb = decoded(thumbnailForFile(dir.write("odd.png", bytes)));
        EXPECT_EQ(thumb.width, 32u);
        EXPECT_EQ(thumb.height, 18u);
    }
    EXPECT_EQ(thumbnailForFile(dir.file("missing.png")), "");
}

} // namespace
} // namespace ambertide::detail
