// Hostile and large photos through the intake, and the longest messages through the card set.
// Every input runs in a process of its own (this program again), which reports its own peak
// resident memory: the kernel's figure for a child also counts its parent's memory from before
// the exec. Eight intakes of the largest accepted photo then run at once in one process, as
// eight phones delivering together. Prints one Markdown table row per input.
#include "fixtures.hpp"
#include "hostile_fixtures.hpp"
#include "render/card_renderer.hpp"
#include "render/photo_processor.hpp"

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// One program plays two parts. Started plainly, main builds each input, and measure starts the
// same program again in a child mode, waits for it and returns a Run that row prints. Started with
// --intakes or --cards, it does that one piece of work, prints its own peak and ends. The parent
// learns the result from the exit status and from two files in the scratch directory, out.txt and
// errors.txt. Each run overwrites both, so runs must follow one another.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The defaults stand for a child that never started: status -1 makes row print it as refused, with
// no error text, no peak and only the time the attempt took.
struct Run {
    int status = -1;
    std::string error;
    double seconds = 0;
    double peakMB = 0;
};

// Child side: this process's own peak resident memory, the last line it writes.
void reportPeak() {
    // VmHWM only ever grows unless it is reset, so reading it once after the work is enough.
    // Dropping the six characters of the label leaves a number and its unit, which is what measure
    // parses.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            std::printf("%s\n", line.substr(6).c_str());
        }
    }
}

// Runs this program in a child mode; its standard output carries the peak, standard error the
// refusal.
Run measure(std::vector<std::string> arguments, const fs::path& dir) {
    // The pointers lead into the strings of arguments, which is taken by value so that they are
    // writable and belong to this call. Changing that vector before the spawn would leave the
    // pointers dangling.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const fs::path out = dir / "out.txt";
    const fs::path errors = dir / "errors.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions take effect in the child before it starts the program, so the parent's own
    // standard output stays free for the table. O_TRUNC clears what the previous run left.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The time covers the whole child: process start, Qt setup, reading the input, the work and
    // the exit.
    const auto start = Clock::now();
    pid_t child = 0;
    Run run;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int wait = 0;
        ::waitpid(child, &wait, 0);
        // A child ended by a signal, for example when memory runs out, has no exit code. It gets
        // -1 and so counts as refused.
        run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream peak(out);
    std::string line;
    while (std::getline(peak, line)) {
        // stod skips leading blanks and stops at the unit: "204800 kB" gives 204800, printed as
        // 200 MB. With no output the peak stays 0.
        run.peakMB = std::stod(line) / 1024; // "N kB"
    }
    std::ifstream in(errors);
    for (std::string said; std::getline(in, said);) {
        run.error = said; // the refusal comes last, after what the codecs said
    }
    return run;
}

void row(const std::string& input, const Run& run) {
    const std::string outcome = run.status == 0 ? "accepted" : "refused: " + run.error;
    std::printf("| %s | %s | %.2f s | %.0f MB |\n", input.c_str(), outcome.c_str(), run.seconds,
                run.peakMB);
    // Flushed so that each row shows as soon as its run ends, even when the output goes to a file
    // or pipe.
    std::fflush(stdout);
}

std::string write(const fs::path& dir, const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a child opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

std::string readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string data(fs::file_size(file), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    return data;
}

// Child modes: `count` intakes of one file at once, or one card set.
int intakes(const std::string& file, const std::string& out, int count) {
    // Read once, before any thread starts; the deliveries share this string and none of them
    // changes it.
    const std::string data = readFile(file);
    std::vector<std::thread> deliveries;
    std::string refusal;
    std::mutex lock;
    for (int i = 0; i < count; ++i) {
        // The index is captured by value because the loop goes on changing it. It gives each
        // delivery its own folders, so the shared name "photo" cannot make them collide.
        deliveries.emplace_back([&, i] {
            const fs::path dir = fs::path(out) / std::to_string(i);
            try {
                ambertide::PhotoProcessor::processSync(
                    dir / "uploads", dir / "processed", dir / "thumbnails", "photo", "image/jpeg",
                    data, static_cast<std::int64_t>(data.size()));
            } catch (const std::exception& error) {
                std::lock_guard hold(lock);
                // An exception leaving a thread would end the process, so it is kept as text. If
                // several deliveries fail, the last one to take the lock is reported, and one
                // failure is enough to refuse the run.
                refusal = error.what();
            }
        });
    }
    // After the joins, refusal can be read without the lock, and the peak covers every delivery.
    for (auto& delivery : deliveries) {
        delivery.join();
    }
    reportPeak();
    if (!refusal.empty()) {
        // Written after all deliveries have ended, because measure keeps only the last line of
        // standard error.
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 1;
    }
    return 0;
}

int cardSet(const std::string& out, const std::string& message) {
    ambertide::CardRenderer renderer;
    ambertide::CardRenderInput input;
    input.message = message;
    (void)renderer.renderCards(out, input);
    reportPeak();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is built, so this must come first. It lets
    // parent and children run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--intakes") {
        return intakes(args[1], args[2], std::stoi(args[3]));
    }
    if (args.size() == 3 && args[0] == "--cards") {
        return cardSet(args[1], args[2]);
    }
    // posix_spawn takes this as a path and does not search PATH, so the program has to be started
    // by its path.
    const std::string self = argv[0];
    const fs::path dir =
        fs::temp_directory_path() / ("ambertide-hostile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto intakeOf = [&](const std::string& file, int count) {
        return measure({self, "--intakes", file, (dir / "out").string(), std::to_string(count)},
                       dir);
    };
    // Each call replaces the file "input", which works because measure waits for the child before
    // returning.
    const auto intake = [&](const std::string& name, const std::string& bytes) {
        row(name, intakeOf(write(dir, "input", bytes), 1));
    };
    std::printf("| Input | Outcome | Time | Peak memory |\n|---|---|---|---|\n");
    namespace fx = ambertide::fixtures;
    intake("progressive JPEG declaring 30000 x 30000, 4:2:0 (557 bytes)",
           fx::progressiveJpegDeclaring(30000, 30000, false));
    // Full chroma doubles the samples: 900 million pixels need 1,350 million samples at 4:2:0 and
    // 2,700 million at 4:4:4.
    intake("progressive JPEG declaring 30000 x 30000, 4:4:4",
           fx::progressiveJpegDeclaring(30000, 30000, true));
    intake("progressive JPEG declaring 9000 x 9000, 4:4:4",
           fx::progressiveJpegDeclaring(9000, 9000, true));
    intake("PNG declaring 20000 x 13000", fx::pngDeclaring(20000, 13000));
    // At four bytes a pixel this would be 1,024 million bytes, just under the 1,040 million of the
    // case above.
    intake("PNG declaring 16000 x 16000", fx::pngDeclaring(16000, 16000));
    intake("PNG declaring 50000 x 50000", fx::pngDeclaring(50000, 50000));
    intake("lossless WebP declaring 16383 x 16383 (38 bytes)",
           fx::losslessWebpDeclaring(16383, 16383));
    intake("GIF declaring 60000 x 60000", fx::gifDeclaring(60000, 60000));
    intake("TIFF of no size", fx::tiffOfNoSize());

    const QImage photo = fx::photoLike(8000, 6000);
    intake("48 MP baseline JPEG", fx::jpegWithOrientation(photo, 6, 90));
    intake("48 MP progressive JPEG", fx::progressiveJpeg(photo));
    intake("48 MP PNG", fx::pngBytes(photo));
    intake("48 MP lossy WebP", fx::lossyWebp(photo));
    // Kept under its own name because two rows read it, first with one intake and then with eight.
    const std::string largest = write(dir, "48mp-lossless.webp", fx::losslessWebp(photo));
    row("48 MP lossless WebP", intakeOf(largest, 1));
    row("eight 48 MP lossless WebPs delivered at once", intakeOf(largest, 8));

    std::string emoji;
    for (int i = 0; i < 500; ++i) {
        emoji += "\U0001F600";
    }
    std::string letters;
    // The piece has 38 characters, so 26 of them give 988 and the loop stops after 27, at 1,026;
    // the resize cuts that to 1,000.
    while (letters.size() < 1000) {
        letters += "HAPPY BIRTHDAY JOHANNA FROM ALL OF US ";
    }
    letters.resize(1000);
    row("card set of 500 emoji (1,000 UTF-16 units)",
        measure({self, "--cards", (dir / "cards-emoji").string(), emoji}, dir));
    row("card set of 1,000 letters",
        measure({self, "--cards", (dir / "cards-letters").string(), letters}, dir));
    fs::remove_all(dir);
    return 0;
}
