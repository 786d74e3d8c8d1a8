// Shared main for the Qt-based render tests: offscreen platform, one application object.
#include "render/offscreen.hpp"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ambertide::preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
