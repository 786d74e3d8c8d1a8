// One surface at a time through the whole coordinator: a clear of one surface, and the ways a
// one-surface item ends, each leaving the other surface as it was.

#include "coordinator_fixture.hpp"

#include <gmock/gmock.h>

namespace ambertide {
namespace {

using testing::CoordinatorFixture;
using testing::eventually;

class CoordinatorSurfaces : public CoordinatorFixture {
protected:
    int layerOf(SurfaceId surface) const {
        const AppConfig config = coordinator->snapshot().config;
        return static_cast<int>(surface == SurfaceId::Wall ? config.wallLayer : config.screenLayer);
    }
    std::int64_t playing(SurfaceId surface) const {
        auto active = sim.layerJson(layerOf(surface))["active_clip"];
        return active.is_object() ? active["id"].get<std::int64_t>() : 0;
    }
    bool playsClear(SurfaceId surface) const {
        return playing(surface) ==
               sim.clipId(layerOf(surface),
                          static_cast<int>(coordinator->snapshot().config.wallClearClip));
    }
    // The surface plays a clip of the VJ's own, the composition's last.
    std::int64_t showOther(SurfaceId surface) {
        const int layer = layerOf(surface);
        sim.loadNow(layer, 30, dir.write("other.png"));
        sim.connectNow(layer, 30);
        EXPECT_TRUE(eventually([&] { return playing(surface) == sim.clipId(layer, 30); }));
        return sim.clipId(layer, 30);
    }
    std::vector<int> connectedLayers() const {
        std::vector<int> layers;
        for (const auto& request : sim.requests("connect")) {
            layers.push_back(
                std::stoi(request.path.substr(std::string("/api/v1/composition/layers/").size())));
        }
        return layers;
    }
};

// Clearing the wall of an item on both surfaces leaves it live on the 4K screen, stored before it
// is announced; clearing the screen then ends it as a clear does; with nothing live on it, a clear
// of one surface still connects that surface's clear clip.
TEST_F(CoordinatorSurfaces, ClearingOneSurfaceOfABothSurfacesItem) {
    startShow();
    const QueueItem item = live("ON BOTH");
    std::vector<std::optional<SurfaceSet>> storedAtAnnouncement;
    const std::string watching =
        coordinator->subscribe([&, store = &inside(coordinator).store()](const ShowEvent& event) {
            if (event.name == "queue:item_updated") {
                storedAtAnnouncement.push_back(store->getQueueItem(item.id)->liveSurfaces);
            }
        });
    events->clear();
    sim.clearRequests();
    coordinator->clearSurface(SurfaceId::Wall);
    coordinator->unsubscribe(watching);
    const QueueItem onScreen = stored(item.id);
    EXPECT_EQ(onScreen.status, QueueItemStatus::Live);
    EXPECT_EQ(onScreen.liveSurfaces, SurfaceSet::only(SurfaceId::Screen));
    EXPECT_THAT(storedAtAnnouncement, ::testing::ElementsAre(SurfaceSet::only(SurfaceId::Screen)));
    EXPECT_TRUE(inside(coordinator).expiryTimers().pending(item.id));
    EXPECT_THAT(connectedLayers(), ::testing::ElementsAre(layerOf(SurfaceId::Wall)));
    EXPECT_TRUE(eventually([&] { return playsClear(SurfaceId::Wall); }));
    EXPECT_FALSE(playsClear(SurfaceId::Screen));
    EXPECT_FALSE(events->contains("queue:item_canceled"));

    coordinator->clearSurface(SurfaceId::Screen);
    EXPECT_EQ(stored(item.id).status, QueueItemStatus::Canceled);
    EXPECT_FALSE(inside(coordinator).expiryTimers().pending(item.id));
    EXPECT_TRUE(events->contains("queue:item_canceled"));
    EXPECT_TRUE(eventually([&] { return playsClear(SurfaceId::Screen); }));

    showOther(SurfaceId::Wall);
    sim.clearRequests();
    coordinator->clearSurface(SurfaceId::Wall); // nothing live on it
    EXPECT_THAT(connectedLayers(), ::testing::ElementsAre(layerOf(SurfaceId::Wall)));
    EXPECT_TRUE(playsClear(SurfaceId::Wall));
}

// However a wall-only item ends, only the wall is cleared: the screen keeps the VJ's clip.
TEST_F(CoordinatorSurfaces, AOneSurfaceItemEndsOnItsSurfaceAlone) {
    struct Case {
        const char* name;
        QueueItemStatus ends;
        std::function<void(AppCoordinator&, const QueueItem&)> end;
    };
    const std::vector<Case> cases{
        {"its expiry", QueueItemStatus::Expired,
         [](AppCoordinator& show, const QueueItem& item) { show.scheduleAutoExpire(item, 0); }},
        {"a cancel", QueueItemStatus::Canceled,
         [](AppCoordinator& show, const QueueItem& item) { show.cancelItem(item.id); }},
        {"the clear", QueueItemStatus::Canceled,
         [](AppCoordinator& show, const QueueItem&) { show.clearLive(); }},
        {"a clear of the screen, which it is not on", QueueItemStatus::Live,
         [](AppCoordinator& show, const QueueItem&) { show.clearSurface(SurfaceId::Screen); }},
    };
    startShow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QueueItem item = rendered(c.name);
        const std::int64_t other = showOther(SurfaceId::Screen);
        const QueueItem onAir =
            coordinator->sendMessage(item.id, SurfaceSet::only(SurfaceId::Wall)).first;
        EXPECT_EQ(onAir.liveSurfaces, SurfaceSet::only(SurfaceId::Wall));
        sim.clearRequests();
        c.end(*coordinator, onAir);
        ASSERT_TRUE(eventually([&] { return stored(item.id).status == c.ends; }));
        if (c.ends == QueueItemStatus::Live) {
            EXPECT_EQ(stored(item.id).liveSurfaces, SurfaceSet::only(SurfaceId::Wall));
            EXPECT_FALSE(playsClear(SurfaceId::Wall));
            EXPECT_TRUE(playsClear(SurfaceId::Screen));
            coordinator->clearLive();
            continue;
        }
        EXPECT_THAT(connectedLayers(), ::testing::ElementsAre(layerOf(SurfaceId::Wall)));
        EXPECT_TRUE(eventually([&] { return playsClear(SurfaceId::Wall); }));
        EXPECT_EQ(playing(SurfaceId::Screen), other);
    }
}

} // namespace
} // namespace ambertide
