/*
 * Starts the application with the window mode as its front end.
 */
#include "app/launch.hpp"
#include "ui/window_launch.hpp"

int main(int argc, char** argv) {
    return ambertide::runApplication(argc, argv, ambertide::runWindowMode);
}
