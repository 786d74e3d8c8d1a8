// Replays every file of the given corpus folders through the fuzz entry, so the ordinary test run
// exercises the inputs the fuzzer found worth keeping. Fails on an empty or missing folder.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " CORPUS_DIR...\n";
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::size_t replayed = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], error)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
            ++replayed;
        }
        if (error || replayed == 0) {
            std::cerr << "no corpus files in " << argv[i] << "\n";
            return 1;
        }
        std::cout << "replayed " << replayed << " inputs from " << argv[i] << "\n";
    }
    return 0;
}
