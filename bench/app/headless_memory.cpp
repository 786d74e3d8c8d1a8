// Resident memory of the built program: idle after the start-up of `--headless --demo`, and the
// peak while it renders and pre-stages 50 messages that each carry their own 12 MP photo. Prints
// both figures in MB; the photos are taken in before the program starts and do not count.

#include "bench_photos.hpp"
#include "render/offscreen.hpp"
#include "render/photo_processor.hpp"
#include "silent_spawn.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ambertide::bench {

namespace {

// Runs the built binary as a child process twice, each time on its own scratch directory, and
// reads its memory figures from /proc while it is alive. The idle run needs only the directory
// tree. The busy run first fills the photo directories and the database from this process, closes
// the store and only then starts the child. Progress is observed from outside, through a file in
// the cards directory and a count in the database. main removes the scratch tree after both
// children have been stopped.
constexpr int MESSAGES = 50;

// The colon is part of the match, so a field whose name merely begins the same is not taken. stod
// skips the padding and stops at the unit; the kernel reports kB, so 204800 becomes 200.0. The
// result is 0 when the process or the field is gone, so this has to run before stopShow.
double statusMB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) {
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
        }
    }
    return 0;
}

pid_t startShow(const std::string& root) {
    const pid_t pid =
        testing::spawnSilenced({AMBERTIDE_BINARY, "--headless", "--demo", "--data-dir", root});
    if (pid < 0) {
        throw std::runtime_error(std::string("could not start ") + AMBERTIDE_BINARY);
    }
    return pid;
}

// Waiting after the signal reaps the child and makes sure it no longer writes to its directory
// when the caller goes on.
void stopShow(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Opens a new read-only connection on each call, while the child works on the same database. If
// the open or the query fails, the count stays 0 and the polling caller asks again.
int renderedItems(const std::string& dbPath) {
    sqlite3* db = nullptr;
    int count = 0;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM queue_items WHERE card_key IS NOT NULL", -1,
                           &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    // SQLite can hand out a handle even when the open failed, so the close stands outside the
    // branch; on a null handle it does nothing.
    sqlite3_close_v2(db);
    return count;
}

void waitUntil(const std::function<bool()>& condition) {
    while (!condition()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

double idleMB(const std::filesystem::path& scratch) {
    const std::string root = (scratch / "idle").string();
    const StorageLayout layout = Storage::makeDirectories(root);
    pid_t pid = startShow(root);
    // Started, validated and polling: the clear card is loaded into the stand-in.
    waitUntil([&] { return std::filesystem::exists(layout.cardsDir + "/ambertide-clear.png"); });
    // The wait above shows only that the file exists. VmRSS is a momentary value, so the start-up
    // gets three seconds to settle first.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double resident = statusMB(pid, "VmRSS");
    stopShow(pid);
    return resident;
}

double peakMB(const std::filesystem::path& scratch) {
    const std::string root = (scratch / "busy").string();
    const StorageLayout layout = Storage::makeDirectories(root);
    {
        const std::string bytes = photoBytes(LANDSCAPE_12MP);
        SQLiteStore store(layout.dbPath);
        for (int i = 0; i < MESSAGES; ++i) {
            ProcessedUpload upload = PhotoProcessor::processSync(
                layout.uploadsDir, layout.processedDir, layout.thumbnailsDir, "party.jpg",
                "image/jpeg", bytes, static_cast<std::int64_t>(bytes.size()));
            PhotoAsset asset{upload.id,
                             upload.originalFilename,
                             upload.storageFilename,
                             upload.mimeType,
                             upload.sizeBytes,
                             upload.width,
                             upload.height,
                             upload.localOriginalPath,
                             upload.localDisplayPath,
                             upload.localThumbnailPath,
                             "2026-01-01T00:00:00.000Z",
                             std::nullopt};
            // The asset is stored before the queue item that refers to its id.
            store.createPhotoAsset(asset);
            store.createQueueItem("B", "PHOTO MESSAGE " + std::to_string(i), asset.id,
                                  CardLayout::Auto);
        }
        // This process is done with the database before the child opens it.
        store.close();
    }
    pid_t pid = startShow(root);
    waitUntil([&] { return renderedItems(layout.dbPath) == MESSAGES; });
    // The last pre-staging requests follow the last render.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // VmHWM is the kernel's high-water mark, so one reading after the work still shows a short
    // peak during it.
    double peak = statusMB(pid, "VmHWM");
    stopShow(pid);
    return peak;
}

} // namespace

} // namespace ambertide::bench

int main(int argc, char** argv) {
    const ambertide::OffscreenApplication app(argc, argv);
    const auto scratch = std::filesystem::temp_directory_path() /
                         ("ambertide-memory-bench-" + std::to_string(::getpid()));
    const double idle = ambertide::bench::idleMB(scratch);
    std::printf("idle resident, --headless --demo after start-up: %.1f MB\n", idle);
    const double peak = ambertide::bench::peakMB(scratch);
    std::printf("peak resident, %d messages with 12 MP photos rendered and staged: %.1f MB\n",
                ambertide::bench::MESSAGES, peak);
    std::filesystem::remove_all(scratch);
    return 0;
}
