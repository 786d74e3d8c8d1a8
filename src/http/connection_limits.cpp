// What one client may hold of the server: descriptors, time without a request, body memory.
#include "http/server_core.hpp"

#include <algorithm>
#include <sys/resource.h>

namespace ambertide::detail {

namespace {

// Descriptors left for everything else the process opens (database, cards, Resolume requests).
std::size_t descriptorReserve(std::size_t soft) {
    return std::max<std::size_t>(64, soft / 8);
}

} // namespace

// Phones keep event streams open: the soft descriptor limit (often 1024) would be reached long
// before the hard one, and past it every client is turned away.
void ServerCore::applyDescriptorLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) {
        files.rlim_cur = 1024;
    } else if (files.rlim_cur < files.rlim_max && files.rlim_max != RLIM_INFINITY) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            files = raised;
        }
    }
    const std::size_t soft =
        files.rlim_cur == RLIM_INFINITY ? 65536 : static_cast<std::size_t>(files.rlim_cur);
    const std::size_t bound =
        std::max<std::size_t>(16, soft - std::min(soft, descriptorReserve(soft)));
    limits.maxConnections =
        limits.maxConnections == 0 ? bound : std::min(limits.maxConnections, bound);
}

bool ServerCore::admit(const std::shared_ptr<Connection>& connection) {
    std::size_t& fromAddress = socketsByAddress[connection->remote];
    if (fromAddress >= limits.maxConnectionsPerAddress) {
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
    if (!connection->deadlineArmed) {
        awaitDeadline(connection, limits.idleTimeout);
    }
}

void ServerCore::awaitDeadline(const std::shared_ptr<Connection>& connection,
                               std::chrono::steady_clock::duration after) {
    connection->deadlineArmed = true;
    connection->deadline->expires_after(after);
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
    if (!since) {
        awaitDeadline(connection, limits.idleTimeout);
        return;
    }
    const auto left = *since + limits.idleTimeout - std::chrono::steady_clock::now();
    if (left > std::chrono::steady_clock::duration::zero()) {
        awaitDeadline(connection, left);
        return;
    }
    drop(connection);
}

bool ServerCore::reserveBody(const std::shared_ptr<Connection>& connection, Parser& parser) {
    const auto awaited = parser.awaitedBody();
    if (!awaited || connection->reservedBody > 0) {
        return true;
    }
    const auto needed = static_cast<std::uint64_t>(*awaited);
    if (needed > limits.maxBufferedBodyBytes) {
        refuse(connection, errorAnswer(413, REQUEST_TOO_LARGE_MESSAGE));
        return false;
    }
    if (bodiesWaiting.empty() && bodyBytesReserved + needed <= limits.maxBufferedBodyBytes) {
        bodyBytesReserved += needed;
        connection->reservedBody = needed;
        parser.reserveAwaitedBody();
        return true;
    }
    // Not read on until earlier bodies are done: the client's bytes wait in the network.
    connection->waitingForBody = true;
    bodiesWaiting.push_back(connection);
    return false;
}

void ServerCore::releaseBody(const std::shared_ptr<Connection>& connection) {
    if (connection->waitingForBody) {
        connection->waitingForBody = false;
        std::erase(bodiesWaiting, connection);
    }
    if (connection->reservedBody > 0) {
        bodyBytesReserved -= connection->reservedBody;
        connection->reservedBody = 0;
    }
    admitWaitingBodies();
}

void ServerCore::admitWaitingBodies() {
    while (!bodiesWaiting.empty()) {
        const std::shared_ptr<Connection> next = bodiesWaiting.front();
        const auto state = connections.find(*next);
        const std::shared_ptr<Parser> parser = state ? state->parser : nullptr;
        const auto needed = parser && parser->awaitedBody()
                                ? static_cast<std::uint64_t>(*parser->awaitedBody())
                                : 0;
        if (bodyBytesReserved + needed > limits.maxBufferedBodyBytes) {
            return;
        }
        bodiesWaiting.pop_front();
        next->waitingForBody = false;
        if (!parser) {
            continue;
        }
        bodyBytesReserved += needed;
        next->reservedBody = needed;
        parser->reserveAwaitedBody();
        armDeadline(next);
        awaitReadable(next);
    }
}

} // namespace ambertide::detail
