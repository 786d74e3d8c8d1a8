// Shared main for the window tests: offscreen platform, one application in the brand look.
#include "render/offscreen.hpp"
#include "ui/brand.hpp"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ambertide::preferOffscreenPlatform();
    // The test windows' new messages and outages reach no real desktop; a test that wants a bus
    // starts one of its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ambertide-test-bus");
    QApplication app(argc, argv);
    ambertide::Brand::apply(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
