/*
 * Runs the card tool's command line inside an offscreen Qt application.
 */
#include "render/offscreen.hpp"
#include "render_cli.hpp"

int main(int argc, char** argv) {
    const ambertide::OffscreenApplication app(argc, argv);
    return ambertide::runRenderCli(QGuiApplication::arguments());
}
