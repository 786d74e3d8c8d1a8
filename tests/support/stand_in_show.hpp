#pragma once
// A show behind the LAN for tests, benchmarks and the probe: a real store and show state, with the
// operations that would render, import or reach Resolume answered by handlers the caller gives.
// Handlers are given at construction and called on the LAN's threads.

#include "core/errors.hpp"
#include "state/show_operations.hpp"
#include "state/show_state.hpp"

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

namespace ambertide::testing {

class StandInShow final : public ShowOperations {
public:
    using Deliver = std::function<DeliveryResult(const DeliveryRequest&)>;
    using Thumbnail =
        std::function<std::optional<std::pair<std::string, std::string>>(std::int64_t clipId)>;
    // A queue action: "send", "replace", "cancel", "delete", "restore", "again", "approve" or
    // "reject" or "extend " + the seconds with the item's id, "clear" and "test-card" with ""; a
    // send to one surface is "send wall" or "send screen", a clear of one "clear wall" or "clear
    // screen".
    using Act = std::function<QueueItem(const std::string& action, const std::string& id)>;

    // Without a delivery handler nothing is stored (an empty id); without a thumbnail handler
    // there is none; without an action handler every action is refused as a show shutting down.
    StandInShow(std::shared_ptr<SQLiteStore> showStore, std::shared_ptr<ShowState> showState,
                Deliver deliverWith = {}, Thumbnail thumbnailWith = {}, Act actWith = {})
        : store(std::move(showStore)), state(std::move(showState)),
          onDeliver(std::move(deliverWith)), onThumbnail(std::move(thumbnailWith)),
          onAct(std::move(actWith)) {}

    void startIfNeeded() override {}
    QueueItem saveMessage(const MessageDraft& draft) override {
        return draft.id ? state->updateItem(*draft.id, draft.tableNumber, draft.message,
                                            PhotoUpdate(draft.photoAssetId), draft.layout)
                        : state->createItem(draft.tableNumber, draft.message, draft.photoAssetId,
                                            draft.layout);
    }
    DeliveryResult deliver(const DeliveryRequest& request) override {
        return onDeliver ? onDeliver(request) : DeliveryResult{};
    }
    PhotoAsset importPhoto(const std::string&, const std::string&, std::string_view) override {
        throw ShowError::internalError("This stand-in takes no photos");
    }
    std::pair<QueueItem, SendTimings> sendMessage(const std::string& id,
                                                  const SurfaceSet& surfaces) override {
        return {act(surfaces.isBoth() ? "send" : "send " + surfaces.text(), id), SendTimings{}};
    }
    QueueItem cancelItem(const std::string& id) override { return act("cancel", id); }
    QueueItem deleteMessage(const std::string& id) override { return act("delete", id); }
    void clearLive() override { act("clear", ""); }
    void clearSurface(SurfaceId surface) override {
        act("clear " + std::string(toText(surface)), "");
    }
    AppConfig updateSettings(const nlohmann::json& patch) override {
        validateConfigLikePatch(patch);
        return state->updateConfig(patch);
    }

    ShowSnapshot snapshot() const override { return state->snapshot(); }
    AppConfig config() const override { return state->config(); }
    ServerStatus status() const override { return state->status(); }
    std::optional<PhotoAsset> photoAsset(const std::string& id) const override {
        return store->getPhotoAsset(id);
    }
    std::optional<ItemCardFiles> itemCardFiles(const QueueItem&) const override {
        return std::nullopt;
    }
    std::int64_t wallLetterHeight(const MessageDraft&) const override { return 0; }
    std::optional<std::pair<std::string, std::string>> clipThumbnail(std::int64_t id) override {
        return onThumbnail ? onThumbnail(id) : std::nullopt;
    }
    std::optional<std::uint16_t> listeningLanPort() const override { return std::nullopt; }
    void watchChanges(Scheduler schedule, std::function<void()> changed) override {
        state->installChangeSignal(std::move(schedule), std::move(changed));
    }
    std::string subscribe(EventHandler handler) override {
        return state->bus().subscribe(std::move(handler));
    }
    void unsubscribe(const std::string& id) override { state->bus().unsubscribe(id); }
    std::vector<std::string> templates() const override { return store->listTemplates(); }
    std::vector<std::string> saveTemplates(const std::vector<std::string>& texts) override {
        store->replaceTemplates(texts);
        return texts;
    }
    std::vector<QueueItem> importMessages(const std::vector<ListedMessage>& messages) override {
        return state->createItems(messages);
    }
    // The archive is the coordinator's work: here an empty file stands for it.
    void exportNight(const std::string& zipPath,
                     const std::function<void(double)>& progress) override {
        std::ofstream(zipPath, std::ios::binary) << "PK";
        if (progress) {
            progress(1.0);
        }
    }
    QueueItem extendLive(const std::string& id, std::int64_t seconds) override {
        return act("extend " + std::to_string(seconds), id);
    }
    std::pair<QueueItem, SendTimings> replaceLive(const std::string& id,
                                                  const SurfaceSet& = SurfaceSet::both()) override {
        return {act("replace", id), SendTimings{}};
    }
    QueueItem restoreItem(const std::string& id) override { return act("restore", id); }
    std::vector<QueueItem> shownItems() const override { return store->listShownItems(50); }
    QueueItem showAgain(const std::string& id) override { return act("again", id); }
    QueueItem approveMessage(const std::string& id) override { return act("approve", id); }
    QueueItem rejectMessage(const std::string& id) override { return act("reject", id); }
    AutoplayStatus autoplayStatus() const override {
        return {state->config().autoplay, held.load(), {}, {}, {}};
    }
    AutoplayStatus setAutoplay(std::optional<bool> on, std::optional<bool> hold) override {
        if (on) {
            state->updateConfig({{"autoplay", *on}});
        }
        if (hold) {
            held = *hold;
        }
        return autoplayStatus();
    }
    void testTheWall() override { act("test-card", ""); }
    std::size_t signedInPhones() const override { return 0; }

private:
    QueueItem act(const std::string& action, const std::string& id) {
        if (!onAct) {
            throw ShowError::unavailable(SHOW_STOPPING_MESSAGE);
        }
        return onAct(action, id);
    }

    const std::shared_ptr<SQLiteStore> store;
    const std::shared_ptr<ShowState> state;
    const Deliver onDeliver;
    const Thumbnail onThumbnail;
    const Act onAct;
    std::atomic<bool> held{false};
};

} // namespace ambertide::testing
