#pragma once
// The parts of a coordinator behind its operations, for tests that arrange a show by hand or
// look at what an operation left behind. The front ends never see these.

#include "app/app_coordinator.hpp"

#include <memory>

namespace ambertide {

struct CoordinatorProbe {
    AppCoordinator& coordinator;

    SQLiteStore& store() { return *coordinator.sqliteStore; }
    ShowState& state() { return *coordinator.showState; }
    const std::shared_ptr<ShowState>& sharedState() { return coordinator.showState; }
    ShowController& show() { return *coordinator.showController; }
    JobRegistry& deliverJobs() { return coordinator.jobs; }
    ExpiryTimers& expiryTimers() { return coordinator.timers; }
};

inline CoordinatorProbe inside(const std::shared_ptr<AppCoordinator>& coordinator) {
    return {*coordinator};
}

} // namespace ambertide
