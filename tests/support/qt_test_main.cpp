// Shared main for the Qt-based tests: offscreen platform, one application object.
#include "render/offscreen.hpp"

#include <QGuiApplication>
#include <gtest/gtest.h>

// libx265, which makes the render tests' HEIC fixture, keeps one encoder table for the life of
// the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}

int main(int argc, char** argv) {
    ambertide::preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
