/*
 * Builds the ZIP export of a night: a CSV, a PDF contact sheet, and the cards and photos still on
 * disk. planArchive first settles names and paths without writing anything, and its plan then
 * feeds nightCsv, writeContactSheet and the archive entries. libzip reads its sources only in
 * zip_close, so the CSV text and the temporary sheet must outlast that call. Errors from the sheet
 * and from libzip leave through fail as a ShowError.
 */
#include "core/errors.hpp"
#include "export/contact_sheet.hpp"
#include "export/local_time.hpp"
#include "export/night_export.hpp"
#include "render/card_files.hpp"

#include <QDate>
#include <cstdio>
#include <filesystem>
#include <zip.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;

struct DiskEntry {
    std::string name; // inside the archive
    std::string path;
};

struct Plan {
    std::map<std::string, AiredFiles> files;
    std::vector<DiskEntry> entries;
    std::vector<SheetEntry> sheet;
};

bool isFile(const std::string& path) {
    std::error_code error;
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    return !path.empty() && fs::is_regular_file(path, error);
}

std::string numbered(std::size_t number) {
    char text[16];
    // Pads to three digits, so names sort in order up to 999: 7 gives "007", and 1000 gives
    // "1000".
    std::snprintf(text, sizeof text, "%03zu", number);
    return text;
}

// Adds the file under `name` when it is still on disk; returns the name used, or empty.
std::string planFile(Plan& plan, const std::string& name, const std::string& path) {
    if (!isFile(path)) {
        return {};
    }
    plan.entries.push_back({name, path});
    return name;
}

Plan planArchive(const NightRecord& night) {
    Plan plan;
    std::size_t number = 0;
    for (const QueueItem& item : night.items) {
        // Unsent items are counted too, so the number is the item's position in night.items and
        // the archive may show gaps; being unique, it also keeps entry names apart.
        const std::string prefix = numbered(++number);
        if (!item.sentAt) {
            continue;
        }
        AiredFiles aired;
        SheetEntry sheet{
            item.tableNumber, localTimeText(item.sentAt, QStringLiteral("HH:mm")), {}, {}};
        if (item.cardKey) {
            const CardFilesWithThumbs cards = cardFiles(night.cardsDir, *item.cardKey);
            aired.wallCard =
                planFile(plan, "cards/" + prefix + "-wall.png", cards.files.at(SurfaceId::Wall));
            aired.screenCard =
                planFile(plan, "cards/" + prefix + "-4k.png", cards.files.at(SurfaceId::Screen));
            // Thumbnail paths go in unchecked, as the sheet outlines a box for an image it cannot
            // load.
            sheet.wallThumbnail = cards.wallThumb;
            sheet.screenThumbnail = cards.screenThumb;
        }
        // end() stands both for an item without a photo and for an id that night.photos does not
        // hold.
        if (const auto photo =
                item.photoAssetId ? night.photos.find(*item.photoAssetId) : night.photos.end();
            photo != night.photos.end()) {
            const std::string& original = photo->second.localOriginalPath;
            aired.photo = planFile(
                plan, "photos/" + prefix + fs::path(original).extension().string(), original);
        }
        plan.files[item.id] = aired;
        plan.sheet.push_back(std::move(sheet));
    }
    return plan;
}

// Removes a file of the export's own when the export ends, whichever way.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : filePath(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        std::error_code error;
        fs::remove(filePath, error);
    }
    const std::string& path() const { return filePath; }

private:
    std::string filePath;
};

[[noreturn]] void fail(const std::string& reason) {
    throw ShowError::internalError(EXPORT_FAILED_MESSAGE + reason);
}

void addEntry(zip_t* archive, zip_source_t* source, const std::string& name, bool compress) {
    if (source == nullptr) {
        fail(zip_strerror(archive));
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The archive owns the source only once the add has succeeded; after a failure it must be
    // freed here.
    if (index < 0) {
        zip_source_free(source);
        fail(zip_strerror(archive));
    }
    // Cards and photos are compressed already: storing them keeps the export quick.
    if (!compress) {
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
}

void reportProgress(zip_t*, double fraction, void* state) {
    const auto* progress = static_cast<const ExportProgress*>(state);
    if (*progress) {
        (*progress)(fraction);
    }
}

} // namespace

void writeNightArchive(const NightRecord& night, const std::string& zipPath,
                       const ExportProgress& progress) {
    const Plan plan = planArchive(night);
    const std::string csv = nightCsv(night.items, plan.files);
    TemporaryFile sheet(zipPath + ".sheet.pdf");
    try {
        const QString today = QDate::currentDate().toString(QStringLiteral("d MMMM yyyy"));
        writeContactSheet(plan.sheet, "Ambertide · messages on air · " + today.toStdString(),
                          sheet.path());
    } catch (const std::exception& error) {
        fail(error.what());
    }
    int code = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        zip_error_t error;
        // When opening fails there is no archive to ask for the reason, so it is built from the
        // code.
        zip_error_init_with_code(&error, code);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail(reason);
    }
    try {
        // The last argument 0 leaves the buffer with `csv`, which libzip neither copies nor frees.
        addEntry(archive, zip_source_buffer(archive, csv.data(), csv.size(), 0), "messages.csv",
                 true);
        addEntry(archive, zip_source_file(archive, sheet.path().c_str(), 0, -1),
                 "contact-sheet.pdf", true);
        for (const DiskEntry& entry : plan.entries) {
            addEntry(archive, zip_source_file(archive, entry.path.c_str(), 0, -1), entry.name,
                     false);
        }
    } catch (...) {
        // Frees the archive and the sources it has taken, without writing to zipPath.
        zip_discard(archive);
        throw;
    }
    // The cast only fits the void pointer: reportProgress reads the callback as const. `progress`
    // must live until zip_close, which makes the calls.
    zip_register_progress_callback_with_state(archive, 0.01, reportProgress, nullptr,
                                              const_cast<ExportProgress*>(&progress));
    // A failed zip_close leaves the archive open, so it still has to be discarded; the reason is
    // copied first because the discard frees it.
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        std::error_code ignored;
        fs::remove(zipPath, ignored);
        fail(reason);
    }
}

} // namespace ambertide
