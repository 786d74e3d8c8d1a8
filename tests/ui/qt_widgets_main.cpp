// Shared main for the window tests: offscreen platform, one application in the brand look.
#include "render/offscreen.hpp"
#include "ui/brand.hpp"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ambertide::preferOffscreenPlatform();
    QApplication app(argc, argv);
    ambertide::Brand::apply(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
