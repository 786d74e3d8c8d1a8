// Sending to one surface, clearing one and watching one, against the stand-in: the other surface
// keeps whatever it shows.

#include "show_test_support.hpp"

#include <gmock/gmock.h>

namespace ambertide {
namespace {

using testing::ShowFixture;
using testing::waitFor;

class ShowSurfaces : public ShowFixture {
protected:
    // The layer plays its fifth clip, which holds a file of its own: what a VJ put there.
    void showOther(int layer) {
        // After the clear clip the validation connects, so that it comes last.
        ASSERT_TRUE(waitFor([&] { return playing(layer) != 0; }));
        sim.loadNow(layer, 5, dir.write("other-" + std::to_string(layer) + ".png"));
        sim.connectNow(layer, 5);
        ASSERT_TRUE(waitFor([&] { return playing(layer) == sim.clipId(layer, 5); }));
    }
    std::vector<int> connectedLayers() const {
        std::vector<int> layers;
        for (const auto& request : sim.requests("connect")) {
            const auto prefix = std::string("/api/v1/composition/layers/");
            layers.push_back(std::stoi(request.path.substr(prefix.size())));
        }
        return layers;
    }
    QueueItem sendTo(const std::string& id, SurfaceId surface) {
        return controller->send(id, ShowController::Clock::now(), SurfaceSet::only(surface)).first;
    }
};

struct OneSurface {
    SurfaceId surface;
    int layer;
    int otherLayer;
};
const std::vector<OneSurface> ONE_SURFACE{{SurfaceId::Wall, 1, 2}, {SurfaceId::Screen, 2, 1}};

TEST_F(ShowSurfaces, ASendAndItsClearTouchOnlyTheChosenSurface) {
    for (const auto& c : ONE_SURFACE) {
        SCOPED_TRACE(std::string(toText(c.surface)));
        connect();
        showOther(c.otherLayer);
        auto item = createItem(std::string(toText(c.surface)));
        sim.clearRequests();
        auto [live, timings] =
            controller->send(item.id, ShowController::Clock::now(), SurfaceSet::only(c.surface));
        const int slot = 1 + static_cast<int>(*live.activeSlot);

        EXPECT_EQ(live.status, QueueItemStatus::Live);
        EXPECT_EQ(live.liveSurfaces, SurfaceSet::only(c.surface));
        EXPECT_EQ(storedItem(item.id).liveSurfaces, SurfaceSet::only(c.surface));
        EXPECT_EQ(live.json().at("liveSurfaces"), nlohmann::json::array({toText(c.surface)}));
        EXPECT_EQ(timings.positionSkewMs, std::nullopt); // one surface is never out of step
        EXPECT_THAT(slotState(c.layer, slot), ::testing::StartsWith("Connected"));
        EXPECT_THAT(connectedLayers(), ::testing::Each(c.layer));
        EXPECT_EQ(playing(c.otherLayer), sim.clipId(c.otherLayer, 5));

        sim.clearRequests();
        controller->clearSurfaces(live.carriedSurfaces());
        EXPECT_THAT(connectedLayers(), ::testing::ElementsAre(c.layer));
        EXPECT_THAT(slotState(c.layer, 4), ::testing::StartsWith("Connected"));
        EXPECT_EQ(playing(c.otherLayer), sim.clipId(c.otherLayer, 5));
        state->mutateStatus(item.id, QueueItemStatus::Canceled, std::nullopt);
    }
}

TEST_F(ShowSurfaces, AOneSurfaceSendNotConfirmedClearsThatSurfaceAlone) {
    connect();
    showOther(1);
    auto item = createItem();
    sim.setConnectIgnored(true, 2);
    sim.clearRequests();
    try {
        sendTo(item.id, SurfaceId::Screen);
        ADD_FAILURE() << "the send was confirmed";
    } catch (const ShowError& error) {
        EXPECT_STREQ(error.what(),
                     "Resolume didn't confirm the 4K card; it was cleared. Tap Retry.");
    }
    EXPECT_EQ(storedItem(item.id).status, QueueItemStatus::Failed);
    EXPECT_THAT(connectedLayers(), ::testing::Each(2));
    EXPECT_EQ(playing(1), sim.clipId(1, 5));

    // A clear of that one surface names it when it is not confirmed either.
    showOther(2);
    sim.clearRequests();
    try {
        controller->clearSurfaces(SurfaceSet::only(SurfaceId::Screen));
        ADD_FAILURE() << "the clear was confirmed";
    } catch (const ShowError& error) {
        EXPECT_STREQ(error.what(), "Resolume didn't confirm the clear clip on the 4K.");
    }
    EXPECT_THAT(connectedLayers(), ::testing::ElementsAre(2));
}

// The live watch looks at the item's own surface: the other one showing something else is no
// loss, its own one losing the card is, and showing it again connects that surface alone.
TEST_F(ShowSurfaces, TheLiveWatchAndShowingAgainKeepToTheItemsSurface) {
    connect();
    auto item = createItem();
    auto live = sendTo(item.id, SurfaceId::Wall);
    showOther(2);
    for (int poll = 0; poll < 3; ++poll) {
        controller->pollOnce();
    }
    EXPECT_THAT(lostItems(), ::testing::IsEmpty());

    showOther(1);
    ASSERT_TRUE(waitFor([&] {
        controller->pollOnce();
        return !lostItems().empty();
    }));
    EXPECT_THAT(lostItems(), ::testing::ElementsAre(item.id));
    EXPECT_EQ(logged("Live " + item.id.substr(0, 8) + " is off its surface"), 1);

    sim.clearRequests();
    controller->showLiveAgain(item.id);
    const int slot = 1 + static_cast<int>(*live.activeSlot);
    EXPECT_THAT(connectedLayers(), ::testing::ElementsAre(1));
    EXPECT_THAT(slotState(1, slot), ::testing::StartsWith("Connected"));
    EXPECT_EQ(playing(2), sim.clipId(2, 5));
}

} // namespace
} // namespace ambertide
