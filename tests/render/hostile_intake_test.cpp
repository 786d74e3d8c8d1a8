// Photos a hostile client could send: each is refused before it is decoded, leaves no file
// behind, and no intake passes its memory budget, measured in a process of its own.
#include "fixtures.hpp"
#include "hostile_fixtures.hpp"
#include "render/image_checks.hpp"
#include "render/photo_processor.hpp"
#include "render_test_support.hpp"
#include "silent_spawn.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

// Taken from the error factories, so the refusals below are matched against the exact message for
// their kind rather than a copy of its text.
const std::string TOO_LARGE = UnsupportedImageError::tooLarge().what();
const std::string UNREADABLE = UnsupportedImageError::unreadable().what();
// 409600 KB, that is 400 MB, in the unit Linux uses for ru_maxrss, so the two compare directly.
constexpr long BUDGET_KB = 400 * 1024;

struct Hostile {
    const char* name;
    std::string data;
    std::string mime;
    std::string error;
};

// `mime` is what the client claims, and the GIF and the TIFF claim image/jpeg, so the verdict has
// to come from the bytes. The 9000 x 9000 JPEG shows why the pixel count alone does not decide: at
// 4:4:4 it needs three full planes of two-byte coefficients, 81 million x 3 x 2 = 486 MB, while
// 4:2:0 would need half of that.
std::vector<Hostile> hostileInputs() {
    return {
        {"progressive JPEG declaring 30000 x 30000, 4:2:0",
         fixtures::progressiveJpegDeclaring(30000, 30000, false), "image/jpeg", TOO_LARGE},
        {"progressive JPEG declaring 30000 x 30000, 4:4:4",
         fixtures::progressiveJpegDeclaring(30000, 30000, true), "image/jpeg", TOO_LARGE},
        {"progressive JPEG of 81 megapixels at 4:4:4: its coefficients pass the budget",
         fixtures::progressiveJpegDeclaring(9000, 9000, true), "image/jpeg", TOO_LARGE},
        {"PNG declaring 20000 x 13000", fixtures::pngDeclaring(20000, 13000), "image/png",
         TOO_LARGE},
        {"PNG declaring 16000 x 16000", fixtures::pngDeclaring(16000, 16000), "image/png",
         TOO_LARGE},
        {"PNG declaring 50000 x 50000", fixtures::pngDeclaring(50000, 50000), "image/png",
         TOO_LARGE},
        {"lossless WebP declaring 16383 x 16383", fixtures::losslessWebpDeclaring(16383, 16383),
         "image/webp", TOO_LARGE},
        {"lossless WebP of 81 megapixels: decoded whole it passes the budget",
         fixtures::losslessWebpDeclaring(9000, 9000), "image/webp", TOO_LARGE},
        {"lossless WebP header with no picture behind it", fixtures::losslessWebpDeclaring(64, 64),
         "image/webp", UNREADABLE},
        {"GIF declaring 60000 x 60000", fixtures::gifDeclaring(60000, 60000), "image/jpeg",
         TOO_LARGE},
        {"TIFF of no size", fixtures::tiffOfNoSize(), "image/jpeg", UNREADABLE},
    };
}

class HostileIntake : public testing::TempDirTest {};

TEST_F(HostileIntake, RefusedWithAClearMessageAndNothingStored) {
    for (const auto& input : hostileInputs()) {
        SCOPED_TRACE(input.name);
        // The same directory serves each input, so a file left by one would also show up in the
        // checks of the next.
        const fs::path out = workDir / "data";
        try {
            (void)PhotoProcessor::processSync(out / "uploads", out / "processed",
                                              out / "thumbnails", "photo", input.mime, input.data,
                                              static_cast<std::int64_t>(input.data.size()));
            ADD_FAILURE() << "accepted";
        } catch (const UnsupportedImageError& error) {
            // One operand is a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(error.what(), input.error);
        }
        EXPECT_EQ(testing::filesBelow(out), std::vector<fs::path>{});
    }
}

// Peak resident memory of one intake through the render tool, in kilobytes; the tool's exit
// status goes to `status`. An upper bound: the kernel's figure for a child also counts this
// test's own memory from before the exec.
long intakePeakKb(const fs::path& file, const fs::path& out, int& status) {
    const std::string cli = AMBERTIDE_RENDER_CLI;
    const pid_t child =
        testing::spawnSilenced({cli, "--intake", file.string(), "--out", out.string()});
    if (child < 0) {
        ADD_FAILURE() << "could not start " << cli;
        // `status` keeps the caller's value, and a peak of -1 fails the caller's check that it is
        // above zero.
        return -1;
    }
    // wait4 fills in the usage of this one child. RUSAGE_CHILDREN would give the largest of the
    // children so far, and one big intake would hide the later ones.
    rusage usage{};
    int wait = 0;
    ::wait4(child, &wait, 0, &usage);
    // A child ended by a signal has no exit status; -1 keeps it apart from 0, which means
    // accepted.
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return usage.ru_maxrss;
}

TEST_F(HostileIntake, NoIntakePassesItsMemoryBudget) {
    struct Input {
        std::string name;
        std::string data;
        bool accepted;
    };
    std::vector<Input> inputs;
    for (auto& hostile : hostileInputs()) {
        inputs.push_back({hostile.name, std::move(hostile.data), false});
    }
    // Real photos of 3 megapixels go through the same measurement and must be accepted, so
    // refusing everything would not pass this test.
    const QImage photo = fixtures::photoLike(2000, 1500);
    inputs.push_back({"progressive JPEG photo", fixtures::progressiveJpeg(photo), true});
    inputs.push_back({"PNG photo", fixtures::pngBytes(photo), true});
    inputs.push_back({"lossy WebP photo", fixtures::lossyWebp(photo), true});
    inputs.push_back({"lossless WebP photo", fixtures::losslessWebp(photo), true});
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].name);
        // The name has no extension and the command line carries no MIME type.
        const fs::path file = workDir / ("input-" + std::to_string(i));
        testing::writeAll(file, inputs[i].data);
        int status = -1;
        const long peak = intakePeakKb(file, workDir / ("out-" + std::to_string(i)), status);
        EXPECT_EQ(status == 0, inputs[i].accepted) << "exit status " << status;
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, BUDGET_KB) << peak / 1024 << " MB";
    }
}

} // namespace
} // namespace ambertide
