/*
 * Passes the command line on and exits with the returned status.
 */
#include "app/launch.hpp"

int main(int argc, char** argv) {
    return ambertide::runApplication(argc, argv);
}
