// Colour emoji are decoded from the emoji face once per size, however often they occur: this test
// binary stands in for FreeType's glyph loading to see how often a glyph is loaded.
#include "render/text_layout.hpp"

#include <atomic>
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <string>

namespace {

std::atomic<long> glyphLoads{0};

} // namespace

// Counts the loads from colour faces only: the letters' faces cache their glyphs.
extern "C" FT_Error FT_Load_Glyph(FT_Face face, FT_UInt glyph, FT_Int32 flags) {
    using Load = FT_Error (*)(FT_Face, FT_UInt, FT_Int32);
    static const auto real = reinterpret_cast<Load>(::dlsym(RTLD_NEXT, "FT_Load_Glyph"));
    if (FT_HAS_COLOR(face)) {
        ++glyphLoads;
    }
    return real(face, glyph, flags);
}

namespace ambertide {
namespace {

// Glyph loads to measure and draw the text at a size not used before.
long loadsFor(const std::string& text, double fontPx) {
    const long before = glyphLoads.load();
    (void)layoutExtent(text, fontPx, 100000);
    (void)drawGlyphs(text, fontPx, 100000);
    return glyphLoads.load() - before;
}

std::string times(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// As many loads for a hundred occurrences as for four hundred, each at a size not used before.
TEST(EmojiDrawing, LoadsDoNotGrowWithTheNumberOfOccurrences) {
    for (const std::string emoji : {"\U0001F600", "\U0001F44D\U0001F3FD", "\U0001F1E9\U0001F1EA"}) {
        for (const std::string& around : {std::string(), std::string("A ")}) {
            SCOPED_TRACE(emoji + around);
            (void)loadsFor(emoji, 40); // the emoji's own measure is taken once for all
            const long hundred = loadsFor(times(emoji + around, 100), 51);
            EXPECT_GT(hundred, 0) << "a new size loads the emoji";
            EXPECT_EQ(loadsFor(times(emoji + around, 400), 53), hundred);
        }
    }
}

} // namespace
} // namespace ambertide
