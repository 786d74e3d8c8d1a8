#include "app/app_coordinator.hpp"

#include "core/errors.hpp"
#include "core/log_line.hpp"
#include "render/card_renderer.hpp"
#include "render/codec_warmup.hpp"

#include <filesystem>

namespace ambertide {

std::shared_ptr<AppCoordinator> AppCoordinator::create(const Options& options) {
    auto coordinator = std::make_shared<AppCoordinator>(Passkey{});
    coordinator->layOutStorage(options);
    coordinator->lanPort = options.lanPort;
    coordinator->monitoring = options.monitorResolume;
    coordinator->expiryRetryMs = options.expiryRetryMs;
    coordinator->testCardMs = options.testCardMs;
    coordinator->logSink = options.log;
    coordinator->openStore(options);
    coordinator->createState();
    coordinator->createRestClient(options);
    coordinator->createShowController(options);
    // Before the first photo can arrive, whatever the descriptors then.
    loadImageCodecs();
    coordinator->createLanServer(options);
    return coordinator;
}

AppCoordinator::Options
AppCoordinator::productionOptions(const std::optional<std::string>& storageRoot) {
    std::string root = storageRoot.value_or(Storage::supportRoot());
    StorageLayout layout = Storage::makeDirectories(root);
    Options options;
    options.dbPath = (std::filesystem::path(layout.sqliteDir) / "ambertide.db").string();
    options.storageRoot = root;
    options.monitorResolume = true;
    options.pollIntervalMs = 2000;
    options.lanEnabled = true;
    return options;
}

std::shared_ptr<AppCoordinator>
AppCoordinator::productionCoordinator(const std::optional<std::string>& storageRoot) {
    return create(productionOptions(storageRoot));
}

AppCoordinator::~AppCoordinator() = default;

void AppCoordinator::layOutStorage(const Options& options) {
    directories = Storage::makeDirectories(options.storageRoot).directories();
}

void AppCoordinator::openStore(const Options& options) {
    sqliteStore = std::make_shared<SQLiteStore>(options.dbPath);
    sqliteStore->setPathOverride("uploadsDir", directories.uploads);
    sqliteStore->setPathOverride("cardsDir", directories.cards);
    sqliteStore->setAssetFolders(
        {directories.cards, directories.uploads, directories.processed, directories.thumbnails});
}

void AppCoordinator::createState() {
    showState = std::make_shared<ShowState>(sqliteStore);
    // Every change of the queue or the settings ends in a full state: autoplay looks again. Saved
    // settings may have turned it on or off, which the pages hear of at once.
    showState->bus().subscribe([weak = weak_from_this()](const ShowEvent& event) {
        const auto coordinator = weak.lock();
        if (!coordinator) {
            return;
        }
        if (event.name == "queue:full_state") {
            coordinator->autoplayCheck(std::get_if<ShowEvent::FullState>(&event.payload));
        } else if (event.name == "config:updated") {
            coordinator->publishAutoplay();
        }
    });
}

void AppCoordinator::shutdownSync() {
    shuttingDown = true;
    showController->requestStop();
    stopLan();
    timers.cancelAll();
    autoplayTimer.cancelAll();
    // A render still drawing with Qt must end before the application object goes, and its
    // cards are stored before the store closes; renders not begun are drawn at the next start.
    jobs.stop();
    sqliteStore->close();
    // The Resolume client's connections close when the last task using it lets it go.
}

std::string AppCoordinator::describe(const std::exception_ptr& error) {
    return ambertide::describe(error);
}

void AppCoordinator::log(const std::string& line) const {
    std::string text = "[APP] " + line;
    if (logSink) {
        logSink(text);
        return;
    }
    writeLog(text);
}

void AppCoordinator::finishJob(const std::string& id, std::int64_t recordId) {
    jobs.finish(id, recordId);
}

} // namespace ambertide
