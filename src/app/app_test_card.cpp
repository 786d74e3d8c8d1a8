// "Test the wall": the built-in test card on both surfaces for a while before doors open, then
// both surfaces cleared. The queue is untouched; autoplay waits while the card is up.

#include "app/app_coordinator.hpp"
#include "core/errors.hpp"
#include "render/test_card.hpp"

#include <QDateTime>

namespace ambertide {

namespace {

// The expiry timers' key for the test card's clear; no item id looks like it.
constexpr const char* TEST_CARD_TIMER = "test-card";

} // namespace

void AppCoordinator::testTheWall() {
    if (sqliteStore->getLiveItem()) {
        throw ShowError::conflict(TEST_CARD_WHILE_LIVE);
    }
    const AppConfig config = showState->config();
    TestCardInput input;
    input.showName = "Ambertide test card";
    input.time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
    input.wallWidth = config.wallWidth;
    input.wallHeight = config.wallHeight;
    const CardPaths cards = writeTestCards(config.cardsDir, input);
    testCardUp = true;
    try {
        showController->showTestCard(cards);
    } catch (...) {
        testCardUp = false;
        autoplayCheck();
        throw;
    }
    timers.start(TEST_CARD_TIMER, [weak = weak_from_this(),
                                   delayMs = testCardMs](std::uint64_t number) {
        if (!sleepFor(std::chrono::milliseconds(delayMs)) || currentStopToken().stop_requested()) {
            return;
        }
        if (auto coordinator = weak.lock()) {
            coordinator->endTestCard(number);
        }
    });
}

void AppCoordinator::endTestCard(std::uint64_t number) {
    const TaskHandle self = timers.finish(TEST_CARD_TIMER, number);
    {
        std::lock_guard ending(endingLock);
        try {
            // A message a person sent over the card stays on the wall.
            if (!sqliteStore->getLiveItem()) {
                showController->clearSurfaces();
            }
        } catch (...) {
            log("Clearing the test card failed: " + describe(std::current_exception()));
        }
    }
    testCardUp = false;
    autoplayCheck();
}

} // namespace ambertide
