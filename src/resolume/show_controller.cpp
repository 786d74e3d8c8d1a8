/*
 * Covers the controller's setup and shutdown, its log output and its published status. The status
 * is copied out and replaced under stateLock, and onStatus hears only of real changes.
 */
#include "resolume/show_controller.hpp"

#include "core/log_line.hpp"

namespace ambertide {

ShowController::ShowController(std::shared_ptr<ResolumeRestClient> restClient,
                               ShowControllerOptions controllerOptions)
    : options(std::move(controllerOptions)), rest(std::move(restClient)), rotation(options.db) {}

ShowController::~ShowController() {
    stopped = true;
    std::shared_ptr<PollFlight> flight;
    {
        // Only the pointer is taken under the lock; cancelling comes after its release, since this
        // lock must not be held while dealing with a task.
        std::lock_guard guard(pollFlightLock);
        flight = std::move(_pollFlight);
    }
    if (flight) {
        flight->task.cancel();
    }
    // Members go in reverse order: the staging pool (its running jobs cancelled and joined),
    // then the loop.
}

void ShowController::log(const std::string& line) const {
    std::string text = "[RESOLUME] " + line;
    if (options.log) {
        options.log(text);
        return;
    }
    writeLog(text);
}

ServerStatus ShowController::status() const {
    std::lock_guard guard(stateLock);
    return _status;
}

void ShowController::publish(const std::function<void(ServerStatus&)>& change) {
    ServerStatus next;
    {
        std::lock_guard guard(stateLock);
        next = _status;
        // Runs with stateLock held, so `change` must not call status() or publish(), which would
        // lock the same mutex again.
        change(next);
        if (next == _status) {
            return;
        }
        _status = next;
    }
    if (options.onStatus) {
        options.onStatus(next);
    }
}

bool ShowController::validatedAndConnected() const {
    std::lock_guard guard(stateLock);
    return _validated && _status.resolume == ResolumeState::Connected;
}

} // namespace ambertide
