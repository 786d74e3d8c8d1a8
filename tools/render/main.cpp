#include "render/offscreen.hpp"
#include "render_cli.hpp"

#include <QGuiApplication>

int main(int argc, char** argv) {
    const ambertide::PrivateRuntimeDirectory runtime;
    ambertide::preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    return ambertide::runRenderCli(QGuiApplication::arguments());
}
