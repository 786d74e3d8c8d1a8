// Writes the benchmark photos into the directory given as the only argument.
#include "bench_photos.hpp"

#include <QGuiApplication>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: render_bench_fixtures DIR\n";
        return 2;
    }
    using namespace ambertide::bench;
    for (const auto& photo :
         {SMALL_1MP, LANDSCAPE_12MP, PORTRAIT_12MP, ROTATED_12MP, ROTATED_48MP}) {
        const std::string path = std::string(argv[1]) + "/" + photo.name;
        std::ofstream(path, std::ios::binary) << photoBytes(photo);
        std::cout << path << '\n';
    }
    return 0;
}
