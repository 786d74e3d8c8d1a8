// What one client may hold of the server: descriptors, time without a request, body memory.
#include "core/errors.hpp"
#include "http/server_core.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>

namespace ambertide::detail {

namespace {

// Descriptors left for everything else the process opens (database, cards, Resolume requests).
std::size_t descriptorReserve(std::size_t soft) {
    // An eighth of the limit, but at least 64: 1024 leaves 128 aside, 256 leaves 64.
    return std::max<std::size_t>(64, soft / 8);
}

} // namespace

// Phones keep event streams open: the soft descriptor limit (often 1024) would be reached long
// before the hard one, and past it every client is turned away.
void ServerCore::applyDescriptorLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) {
        // When the limit cannot be read, 1024 is assumed and no raise is tried.
        files.rlim_cur = 1024;
    } else if (files.rlim_cur < files.rlim_max && files.rlim_max != RLIM_INFINITY) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        // If the raise is refused, `files` keeps the old soft limit and the bound below follows
        // from that.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            files = raised;
        }
    }
    const std::size_t soft =
        files.rlim_cur == RLIM_INFINITY ? 65536 : static_cast<std::size_t>(files.rlim_cur);
    // With a soft limit of 1024 the bound is 896. The inner min stops the unsigned subtraction
    // from wrapping: a soft limit of 40 gives 0, which max lifts to 16.
    const std::size_t bound =
        std::max<std::size_t>(16, soft - std::min(soft, descriptorReserve(soft)));
    // A configured 0 means "as many as the bound allows"; any other value can only lower it.
    limits.maxConnections =
        limits.maxConnections == 0 ? bound : std::min(limits.maxConnections, bound);
}

// Counts the socket against its address and the server. The `counted` mark set here is what lets
// closeNow give the place back exactly once; a refused socket never gets it.
bool ServerCore::admit(const std::shared_ptr<Connection>& connection) {
    std::size_t& fromAddress = socketsByAddress[connection->remote];
    if (fromAddress >= limits.maxConnectionsPerAddress) {
        // The lookup above has just created this entry if the address was new. With a limit of 0
        // it would stay behind for every refused address.
        if (fromAddress == 0) {
            socketsByAddress.erase(connection->remote);
        }
        asio::error_code ignored;
        connection->socket.close(ignored);
        return false;
    }
    ++fromAddress;
    ++socketsOpen;
    connection->counted = true;
    connection->deadline = std::make_unique<asio::steady_timer>(runtime->delegateQueue);
    return true;
}

// May be called again for the same connection: the counts change only the first time. The place is
// given back before resumeAccepting, which compares socketsOpen with the maximum.
void ServerCore::closeNow(const std::shared_ptr<Connection>& connection) {
    asio::error_code ignored;
    connection->socket.close(ignored);
    if (!connection->counted) {
        return;
    }
    connection->counted = false;
    --socketsOpen;
    const auto found = socketsByAddress.find(connection->remote);
    if (found != socketsByAddress.end() && --found->second == 0) {
        socketsByAddress.erase(found);
    }
    resumeAccepting();
}

// Pending accepts are cancelled so that none is left waiting while paused; a zero pause lasts
// until a connection closes.
void ServerCore::pauseAccepting(std::chrono::milliseconds pause) {
    // A second call while paused cancels no accepts again, but a positive pause still sets the
    // timer anew. The earlier wait then ends with an error and resumes nothing.
    if (!acceptPaused) {
        acceptPaused = true;
        for (auto& acceptor : acceptors) {
            asio::error_code ignored;
            acceptor->cancel(ignored);
        }
    }
    if (pause > std::chrono::milliseconds::zero()) {
        acceptTimer.expires_after(pause);
        acceptTimer.async_wait([weak = weak_from_this()](asio::error_code error) {
            auto self = weak.lock();
            if (self && !error) {
                self->resumeAccepting();
            }
        });
    }
}

void ServerCore::resumeAccepting() {
    // Resuming while not paused would start a second accept on each acceptor. If the timer fires
    // while the server is full, the pause stays and the next closeNow tries again. A close can
    // also end a timed pause early.
    if (!acceptPaused || stopped || socketsOpen >= limits.maxConnections) {
        return;
    }
    acceptPaused = false;
    acceptTimer.cancel();
    for (auto& acceptor : acceptors) {
        acceptNext(*acceptor);
    }
}

void ServerCore::armDeadline(const std::shared_ptr<Connection>& connection) {
    connection->touch();
    // A running timer is not moved for each sign of life; onDeadline works out what is left and
    // waits for that.
    if (!connection->deadlineArmed) {
        awaitDeadline(connection, limits.idleTimeout);
    }
}

void ServerCore::awaitDeadline(const std::shared_ptr<Connection>& connection,
                               std::chrono::steady_clock::duration after) {
    connection->deadlineArmed = true;
    connection->deadline->expires_after(after);
    // The wait keeps the connection alive but not the server core. A cancelled wait leaves
    // `deadlineArmed` alone, since a newer wait may already have set it.
    connection->deadline->async_wait([weak = weak_from_this(), connection](asio::error_code error) {
        auto self = weak.lock();
        if (self && !error) {
            connection->deadlineArmed = false;
            self->onDeadline(connection);
        }
    });
}

// Only a connection that owes the next move is closed: one whose answer is still being made, or
// that carries an event stream, or whose body waits for room, is not idle.
void ServerCore::onDeadline(const std::shared_ptr<Connection>& connection) {
    const auto state = connections.find(*connection);
    if (!state || !state->streams.empty()) {
        return;
    }
    // Admitting its body arms the clock again.
    if (connection->waitingForBody) {
        return;
    }
    const auto since = connection->idleSince();
    // No idle time means the client owes nothing at the moment, so look again after a full
    // timeout.
    if (!since) {
        awaitDeadline(connection, limits.idleTimeout);
        return;
    }
    // With a timeout of 60 s and a connection idle since 40 s, a timer firing at 60 s finds 40 s
    // left and waits until 100 s.
    const auto left = *since + limits.idleTimeout - std::chrono::steady_clock::now();
    if (left > std::chrono::steady_clock::duration::zero()) {
        awaitDeadline(connection, left);
        return;
    }
    drop(connection);
}

// Returns whether the caller may read on from this connection. True covers a request with no body
// to wait for and one whose body already has its room; false means it was refused or has to wait.
bool ServerCore::reserveBody(const std::shared_ptr<Connection>& connection, Parser& parser) {
    const auto awaited = parser.awaitedBody();
    if (!awaited || connection->holdsBody || connection->waitingForBody) {
        return !connection->waitingForBody;
    }
    connection->body = claimFor(connection, parser, static_cast<std::uint64_t>(*awaited));
    // A body larger than the whole pool would wait for room that can never come, so it is refused
    // at once.
    if (connection->body.bytes > budget.limit(connection->body.inFile)) {
        refuse(connection, errorAnswer(413, REQUEST_TOO_LARGE_MESSAGE));
        return false;
    }
    if (budget.mayHold(connection->body)) {
        return holdBody(connection, parser);
    }
    // Not read on until there is room: the client's bytes wait in the network.
    connection->waitingForBody = true;
    connection->bodySince = now();
    // Waiting is booked in the budget as well as listed, so those already holding room get a
    // smaller share for their next body.
    budget.startWaiting(connection->body);
    bodiesWaiting.push_back(connection);
    scheduleBodyCheck();
    return false;
}

BodyClaim ServerCore::claimFor(const std::shared_ptr<Connection>& connection, const Parser& parser,
                               std::uint64_t bytes) const {
    const HTTPRequest* head = parser.awaitedHead();
    // Without a parsed head or a configured plan the owner stays empty, and the body counts
    // against its address alone.
    BodyPlan plan = head && limits.bodyPlan ? limits.bodyPlan(*head) : BodyPlan{};
    return {connection->remote, std::move(plan.owner), bytes, parser.awaitedBodyGoesToFile()};
}

// Turns a claim that fits into held room. The budget is booked only after the file or memory is
// ready, so a failed file has nothing to give back. Returns false when the request was refused.
bool ServerCore::holdBody(const std::shared_ptr<Connection>& connection, Parser& parser) {
    // What this request brought so far counts: its head and the body read along with it.
    connection->bytesReadAtBodySince = connection->bytesRead - parser.buffered().size();
    if (connection->body.inFile) {
        std::unique_ptr<ReceivedBody> file;
        try {
            // The room goes back on the receive thread, whichever thread lets go of the file.
            file = ReceivedBody::create(limits.bodyFolder,
                                        [weak = weak_from_this(), claim = connection->body] {
                                            if (auto self = weak.lock()) {
                                                self->runtime->post([weak, claim] {
                                                    if (auto core = weak.lock()) {
                                                        core->fileBodyGone(claim);
                                                    }
                                                });
                                            }
                                        });
        } catch (const std::system_error& error) {
            const int code = error.code().value();
            // Running out of descriptors passes, so it is answered as 503; other file errors give
            // 500.
            refuse(connection, code == EMFILE || code == ENFILE
                                   ? errorAnswer(503, FileHandleShortage().what())
                                   : errorAnswer(500, error.what()));
            return false;
        }
        parser.awaitedBodyToFile(std::move(file));
    } else {
        parser.reserveAwaitedBody();
    }
    // Memory room is given back by releaseBody, file room by the callback above through
    // fileBodyGone. That callback posts its work, so the release cannot run before this booking.
    budget.hold(connection->body);
    connection->holdsBody = true;
    // Until now this held the start of the wait; from here on it marks the start of the rate
    // window.
    connection->bodySince = now();
    bodiesReading.push_back(connection);
    scheduleBodyCheck();
    const HTTPRequest* head = parser.awaitedHead();
    // A client that asked first is told to send only once its room is booked.
    if (head && head->expectsContinue()) {
        connection->write(
            connection->nextPlace,
            OutgoingMessage{"HTTP/1.1 100 Continue\r\n\r\n", {}, nullptr, nullptr}, [] {}, true);
    }
    return true;
}

// Ends whatever part the connection has in the budget. The two flags make a repeated call
// harmless, and the waiting bodies are tried each time because either change can make room or
// enlarge a share.
void ServerCore::releaseBody(const std::shared_ptr<Connection>& connection) {
    if (connection->waitingForBody) {
        connection->waitingForBody = false;
        std::erase(bodiesWaiting, connection);
        budget.stopWaiting(connection->body);
    }
    if (connection->holdsBody) {
        connection->holdsBody = false;
        // A file may outlive the connection's reading, so its bytes stay booked until the file
        // itself is let go.
        if (!connection->body.inFile) {
            budget.release(connection->body);
        }
        std::erase(bodiesReading, connection);
    }
    admitWaitingBodies();
}

void ServerCore::fileBodyGone(const BodyClaim& claim) {
    budget.release(claim);
    admitWaitingBodies();
}

// Bodies that fit are let in in the order they came, passing those that do not fit yet.
void ServerCore::admitWaitingBodies() {
    for (std::size_t i = 0; i < bodiesWaiting.size();) {
        // A copy, because the erase below and releaseBody both take the entry out of the list.
        const std::shared_ptr<Connection> next = bodiesWaiting[i];
        const auto state = connections.find(*next);
        if (!state) {
            releaseBody(next);
            return; // that call let in what fits
        }
        // The index moves on only here. After an erase the next body has slid into the same place.
        if (!budget.mayHold(next->body)) {
            ++i;
            continue;
        }
        // Taken off the waiting list before holdBody, so that a refusal there does not find it
        // still waiting.
        bodiesWaiting.erase(bodiesWaiting.begin() + static_cast<std::ptrdiff_t>(i));
        next->waitingForBody = false;
        budget.stopWaiting(next->body);
        if (!holdBody(next, *state->parser)) {
            return; // its refusal let in what fits
        }
        // Read on from the receive loop: what the parser holds may be a whole body already.
        asio::post(runtime->delegateQueue, [weak = weak_from_this(), next] {
            auto self = weak.lock();
            // Looked up again because the connection may have gone between the post and this call.
            const auto held = self ? self->connections.find(*next) : std::nullopt;
            if (held) {
                self->readOn(next, *held);
            }
        });
    }
}

void ServerCore::scheduleBodyCheck() {
    // One timer serves all bodies. The flag is cleared before checkBodies runs, so that it can set
    // the next round itself.
    if (bodyCheckArmed) {
        return;
    }
    bodyCheckArmed = true;
    bodyCheckTimer.expires_after(limits.bodyCheckInterval);
    bodyCheckTimer.async_wait([weak = weak_from_this()](asio::error_code error) {
        auto self = weak.lock();
        if (!self || error) {
            return;
        }
        self->bodyCheckArmed = false;
        self->checkBodies();
    });
}

void ServerCore::checkBodies() {
    const auto at = now();
    const auto window =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(limits.bodyRateWindow);
    // Walks a copy, since releasing a body changes the list. The loop over waiting bodies does the
    // same.
    for (auto reading = bodiesReading; const auto& connection : reading) {
        if (limits.minBodyBytesPerSecond == 0 || at - connection->bodySince < window) {
            continue;
        }
        const double seconds = std::chrono::duration<double>(at - connection->bodySince).count();
        const auto came = connection->bytesRead - connection->bytesReadAtBodySince;
        // At a minimum of 100 bytes per second, a body checked after 10 s needs 1000 bytes; 999
        // drops the connection.
        if (static_cast<double>(came) <
            seconds * static_cast<double>(limits.minBodyBytesPerSecond)) {
            drop(connection);
            continue;
        }
        // Each window is judged alone, so a fast start does not make up for a later stall.
        connection->bodySince = at;
        connection->bytesReadAtBodySince = connection->bytesRead;
    }
    for (auto waiting = bodiesWaiting; const auto& connection : waiting) {
        // Releasing one body may admit a later one from this copy. holdBody has then set its
        // bodySince anew, so it is not taken for one that waited too long.
        if (at - connection->bodySince >= limits.bodyWaitTimeout) {
            // Leaves the waiting list before the refusal, so its share is free for others.
            releaseBody(connection);
            refuse(connection, errorAnswer(503, SERVER_BUSY_MESSAGE));
        }
    }
    // The timer rests when no body is left; reserveBody and holdBody start it again.
    if (!bodiesReading.empty() || !bodiesWaiting.empty()) {
        scheduleBodyCheck();
    }
}

std::chrono::steady_clock::time_point ServerCore::now() const {
    // Used for the body times only: onDeadline reads the steady clock directly.
    return limits.clock ? limits.clock() : std::chrono::steady_clock::now();
}

} // namespace ambertide::detail
