// How long libpng takes to decode card files, two sets side by side: `png_decode_bench A B`
// decodes every PNG of folder A and its namesake by ending (-wall.png, -screen.png, ...) in
// folder B, alternating A and B within every round, and prints the medians with their range.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <png.h>
#include <string>
#include <vector>

namespace {

// For each of these endings, main finds one file per folder with fileEnding, times both with
// decodeMs in every round, and prints one line. A ratio B/A below 1 means that B decodes faster.
// Both helpers end the program on failure, so main never has to handle a missing path or a failed
// decode.
const char* const ENDINGS[] = {"-wall.png", "-screen.png", "-wall-thumb.png", "-screen-thumb.png"};

// Returns the first match in directory order, which is unspecified, so a folder should hold one
// card set. The name must be longer than the ending, and an ending without "thumb" skips names
// that contain it.
std::string fileEnding(const std::filesystem::path& dir, const std::string& ending) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > ending.size() && name.ends_with(ending) &&
            (ending.find("thumb") != std::string::npos ||
             name.find("thumb") == std::string::npos)) {
            return entry.path().string();
        }
    }
    std::fprintf(stderr, "png_decode_bench: %s has no file ending %s\n", dir.c_str(),
                 ending.c_str());
    std::exit(1);
}

// Milliseconds to decode the whole file into RGBA rows.
double decodeMs(const std::string& path) {
    // Started before the file is opened, so reading it and allocating the pixel buffer count too.
    auto start = std::chrono::steady_clock::now();
    png_image image{};
    // libpng requires a zeroed structure with the version set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        std::fprintf(stderr, "png_decode_bench: %s: %s\n", path.c_str(), image.message);
        std::exit(1);
    }
    // Must be set after the header is read and before the size is computed, because PNG_IMAGE_SIZE
    // depends on it: 1920 x 1080 in RGBA takes 8,294,400 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows. This call also frees libpng's read state, so no
    // separate release is needed.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "png_decode_bench: %s: %s\n", path.c_str(), image.message);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Takes a copy because it sorts, leaving the caller's order alone. The list must not be empty.
// Fifteen values give the one at index 7; 1, 2, 4, 9 give 3, the mean of the middle two.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: png_decode_bench DIR_A DIR_B   (ROUNDS=N, default 15)\n");
        return 2;
    }
    const int rounds = std::getenv("ROUNDS") ? std::atoi(std::getenv("ROUNDS")) : 15;
    std::printf("libpng %s decode, median of %d alternating rounds (range)\n",
                PNG_LIBPNG_VER_STRING, rounds);
    for (const char* ending : ENDINGS) {
        const std::string a = fileEnding(argv[1], ending);
        const std::string b = fileEnding(argv[2], ending);
        std::vector<double> timesA;
        std::vector<double> timesB;
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            double ta = 0;
            double tb = 0;
            // Swapping the order keeps either set from always running first. With 15 rounds, B
            // leads in eight and A in seven.
            if (round % 2) {
                ta = decodeMs(a);
                tb = decodeMs(b);
            } else {
                tb = decodeMs(b);
                ta = decodeMs(a);
            }
            timesA.push_back(ta);
            timesB.push_back(tb);
            // Taken within one round, where both decodes met similar conditions; the median of
            // these can differ from the ratio of the two medians.
            ratios.push_back(tb / ta);
        }
        auto [lowA, highA] = std::minmax_element(timesA.begin(), timesA.end());
        auto [lowB, highB] = std::minmax_element(timesB.begin(), timesB.end());
        auto [lowR, highR] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf(
            "  %-18s A %7.2f ms (%.2f-%.2f)  B %7.2f ms (%.2f-%.2f)  B/A %.3f (%.3f-%.3f)\n",
            ending, median(timesA), *lowA, *highA, median(timesB), *lowB, *highB, median(ratios),
            *lowR, *highR);
    }
    return 0;
}
