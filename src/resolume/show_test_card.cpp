// The test card on both surfaces through a free rotating pair, as a send would put a message
// there, without touching the queue or the last slot offset.

#include "core/errors.hpp"
#include "resolume/show_controller.hpp"

namespace ambertide {

namespace {

// The rotation's name for the pair the test card borrows.
constexpr const char* TEST_CARD_HOLDER = "test-card";

} // namespace

void ShowController::showTestCard(const CardPaths& cards) {
    std::lock_guard holding(showLock); // for the whole send or clear, on every way out
    if (options.db->getLiveItem()) {
        throw ShowError::conflict(TEST_CARD_WHILE_LIVE);
    }
    requireConnected();
    const AppConfig config = options.getConfig();
    auto pair = rotation.allocateOffset(TEST_CARD_HOLDER, rotatingSlotCount(config));
    if (!pair) {
        pair = rotation.allocateOffset(TEST_CARD_HOLDER, rotatingSlotCount(config), true);
    }
    if (!pair) {
        throw ShowError::unavailable("No free slot to load into");
    }
    const HeldOffset held(rotation, *pair);
    stageInto(config, cards, pair->offset);
    const std::vector<Target> targets = cardTargets(config, pair->offset, SurfaceSet::both());
    try {
        trigger(targets);
    } catch (...) {
        rollback(config);
        throw;
    }
    const auto confirmation = confirmConnected(targets, 4000);
    followUpPoll();
    if (auto names = unconfirmedSurfaces(SurfaceSet::both(), confirmation); !names.empty()) {
        rollback(config);
        throw ShowError::upstream("Resolume didn't confirm the " + names +
                                  " test card; both surfaces were cleared.");
    }
    log("Test card on both surfaces, slot offset " + std::to_string(pair->offset));
}

} // namespace ambertide
