#pragma once
// The show controller against the stand-in: a small composition, a real store and show state,
// and a recorder for what the controller reports (log lines, statuses, configuration, cards).

#include "core/config.hpp"
#include "render/card_files.hpp"
#include "resolume/show_controller.hpp"
#include "resolume_test_support.hpp"
#include "state/show_state.hpp"
#include "store/sqlite_store.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ambertide::testing {

// What the callbacks see and record; shared with them so that it outlives any late task.
struct ShowRecorder {
    // Guards the fields whose names start with an underscore. The cards directory and store are
    // set in the fixture's constructor before the controller exists and are read without it. It is
    // mutable so that config() can lock in a const method, and it isn't recursive, so don't call
    // config() while holding it.
    mutable std::mutex lock;
    AppConfig _config;
    // An item without an entry uses defaultKey().
    std::map<std::string, std::string> _cardKeys; // item id -> card key
    std::vector<std::string> _logLines;
    // Grows together with the log lines under one lock, so index i belongs to line i. A value of 2
    // means that statuses 0 and 1 were out by then.
    std::vector<std::size_t> _statusesAtLine; // statuses published when each line was logged
    std::vector<ServerStatus> _statuses;
    std::vector<std::string> _lostItems; // items reported as on neither surface
    std::string cardsDir;
    std::shared_ptr<SQLiteStore> store;

    AppConfig config() const {
        std::lock_guard guard(lock);
        return _config;
    }
    // Cards for the item: files written in the cards directory and recorded in the store.
    CardPaths cardsFor(const QueueItem& item) {
        std::string key;
        {
            // The lock covers only the key lookup. File and store work follow outside it, so other
            // callbacks needn't wait for them.
            std::lock_guard guard(lock);
            auto found = _cardKeys.find(item.id);
            key = found != _cardKeys.end() ? found->second : defaultKey(item.id);
        }
        auto files = cardFiles(cardsDir, key);
        CardPaths paths{key, files.files.at(SurfaceId::Wall), files.files.at(SurfaceId::Screen)};
        for (const auto& path : {paths.wall, paths.screen}) {
            // Writing the same key again gives the same content at the same path, so tests may
            // call this just to learn the expected paths.
            std::ofstream(path, std::ios::binary) << "card " << key;
        }
        store->setCardPaths(item.id, paths);
        return paths;
    }
    // Drops the dashes and keeps the first 16 characters: "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"
    // gives "0a1b2c3d4e5f6071". The same id gives the same key on every call.
    static std::string defaultKey(const std::string& id) {
        std::string hex;
        std::copy_if(id.begin(), id.end(), std::back_inserter(hex),
                     [](char c) { return c != '-'; });
        return hex.substr(0, 16);
    }
};

class ShowFixture : public ::testing::Test {
protected:
    ShowFixture() : sim(simOptions()) {
        // Started before its host and port are copied into the configuration below.
        sim.start();
        // Card files are written with ofstream, which doesn't create directories and would fail
        // without an exception.
        std::filesystem::create_directories(dir.path() / "cards");
        recorder->cardsDir = (dir.path() / "cards").string();
        store = std::make_shared<SQLiteStore>(dir.file("ambertide.db"));
        recorder->store = store;
        state = std::make_shared<ShowState>(store);
        db = std::make_shared<StateShowDatabase>(store, state);

        AppConfig config = AppConfig::defaults();
        config.resolumeHost = sim.host();
        config.resolumeRestPort = sim.port();
        config.wallLayer = 1;
        config.screenLayer = 2;
        config.wallStartSlot = config.screenStartSlot = 1;
        config.wallClipCount = config.screenClipCount = 3;
        config.wallClearClip = config.screenClearClip = 4;
        config.fadeDurationMs = 0;
        config.cardsDir = recorder->cardsDir;
        // No lock is needed yet, as the controller and its callbacks don't exist.
        recorder->_config = config;

        // The lambda captures this copy of the pointer instead of the fixture, so a late call
        // still finds a living recorder.
        auto shared = recorder;
        rest = std::make_shared<ResolumeRestClient>([shared] {
            auto current = shared->config();
            return ResolumeTarget{current.resolumeHost, static_cast<int>(current.resolumeRestPort)};
        });
        controller = makeController(rest);
    }

    ~ShowFixture() override {
        controller->requestStop();
        for (const auto& id : itemIds) {
            controller->waitForStaging(id);
        }
    }

    static ResolumeSimOptions simOptions() {
        auto options = smallComposition(5, 2);
        options.layers = 3;
        options.clips = 5;
        options.oscPort = 0;
        return options;
    }

    std::shared_ptr<ShowController> makeController(std::shared_ptr<ResolumeRestClient> client) {
        auto shared = recorder;
        ShowControllerOptions options;
        options.db = db;
        options.getCardsDir = [shared] { return shared->config().cardsDir; };
        options.getConfig = [shared] { return shared->config(); };
        options.ensureCards = [shared](const QueueItem& item) { return shared->cardsFor(item); };
        options.onStatus = [shared](const ServerStatus& status) {
            std::lock_guard guard(shared->lock);
            shared->_statuses.push_back(status);
        };
        options.pollIntervalMs = 5;
        options.log = [shared](const std::string& line) {
            std::lock_guard guard(shared->lock);
            // The line and the status count are added under one lock, so no status can slip in
            // between them.
            shared->_logLines.push_back(line);
            shared->_statusesAtLine.push_back(shared->_statuses.size());
        };
        options.onLiveLost = [shared](const std::string& itemId) {
            std::lock_guard guard(shared->lock);
            shared->_lostItems.push_back(itemId);
        };
        return std::make_shared<ShowController>(std::move(client), std::move(options));
    }

    void changeConfig(const std::function<void(AppConfig&)>& change) {
        // The change runs with the lock held, so it must not call config() or another helper that
        // locks.
        std::lock_guard guard(recorder->lock);
        change(recorder->_config);
    }
    AppConfig config() const { return recorder->config(); }
    void setCardKey(const std::string& id, const std::string& key) {
        std::lock_guard guard(recorder->lock);
        recorder->_cardKeys[id] = key;
    }
    std::vector<std::string> logLines() const {
        std::lock_guard guard(recorder->lock);
        return recorder->_logLines;
    }
    std::vector<std::string> lostItems() const {
        std::lock_guard guard(recorder->lock);
        return recorder->_lostItems;
    }
    std::vector<ServerStatus> statuses() const {
        std::lock_guard guard(recorder->lock);
        return recorder->_statuses;
    }
    // The last status published before the first line starting with the text was logged.
    std::optional<ServerStatus> statusWhenLogged(const std::string& start) const {
        std::lock_guard guard(recorder->lock);
        for (std::size_t i = 0; i < recorder->_logLines.size(); ++i) {
            auto published = recorder->_statusesAtLine[i];
            // A match logged before any status is passed over, since it has no status to return.
            // With a count of 3 the result is the status at index 2.
            if (recorder->_logLines[i].starts_with("[RESOLUME] " + start) && published > 0) {
                return recorder->_statuses[published - 1];
            }
        }
        return std::nullopt;
    }
    // How often the line was logged, prefix included.
    long logged(const std::string& line) const {
        auto lines = logLines();
        return std::count(lines.begin(), lines.end(), "[RESOLUME] " + line);
    }
    // Lines starting with the text, prefix included.
    std::vector<std::string> loggedStartingWith(const std::string& start) const {
        std::vector<std::string> out;
        for (const auto& line : logLines()) {
            if (line.starts_with("[RESOLUME] " + start)) {
                out.push_back(line);
            }
        }
        return out;
    }

    QueueItem createItem(const std::string& message = "HELLO") {
        auto item = state->createItem("T1", message, std::nullopt, CardLayout::Auto);
        // Remembered so that the destructor waits for this item's jobs.
        itemIds.push_back(item.id);
        return item;
    }
    // The result is dereferenced unchecked, so the id must be one the store holds.
    QueueItem storedItem(const std::string& id) { return *store->getQueueItem(id); }

    // One poll that must leave the controller connected.
    void connect() {
        controller->pollOnce();
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(controller->status().resolume, ResolumeState::Connected)
            << controller->status().message.value_or("");
    }
    // The file a slot holds now, as the stand-in answers it.
    std::optional<std::string> slotFile(int layer, int clip) const {
        auto json = sim.clipJson(layer, clip);
        auto video = json.value("video", nlohmann::json());
        // An empty clip, or one without file details, gives no value. File details without a path
        // give an empty string instead.
        if (!video.is_object() || !video.contains("fileinfo") || !video["fileinfo"].is_object()) {
            return std::nullopt;
        }
        return video["fileinfo"].value("path", std::string());
    }
    // The id of the clip the layer plays, 0 when none.
    std::int64_t playing(int layer) const {
        // The active clip is an object only while the layer plays one, and anything else counts as
        // 0.
        auto active = sim.layerJson(layer)["active_clip"];
        return active.is_object() ? active["id"].get<std::int64_t>() : 0;
    }
    std::string slotState(int layer, int clip) const {
        return sim.clipJson(layer, clip)["connected"]["value"].get<std::string>();
    }
    std::string cardsPath(const std::string& name) const { return recorder->cardsDir + "/" + name; }

    TempDir dir;
    ResolumeSim sim;
    std::shared_ptr<ShowRecorder> recorder = std::make_shared<ShowRecorder>();
    std::shared_ptr<SQLiteStore> store;
    std::shared_ptr<ShowState> state;
    std::shared_ptr<StateShowDatabase> db;
    std::shared_ptr<ResolumeRestClient> rest;
    std::shared_ptr<ShowController> controller;
    std::vector<std::string> itemIds;
};

} // namespace ambertide::testing
