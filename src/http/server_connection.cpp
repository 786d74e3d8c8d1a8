#include "http/server_connection.hpp"

#include <asio/post.hpp>
#include <cerrno>
#include <iterator>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace ambertide::detail {

Connection::Connection(asio::ip::tcp::socket accepted, WriteQueue& outside)
    : socket(std::move(accepted)), fd(socket.native_handle()), writesFromOutside(outside) {}

void Connection::write(std::uint64_t place, OutgoingMessage message, std::function<void()> done,
                       bool writeHere) {
    std::unique_lock hold(writeLock);
    if (_closed || (_lastPlace && place > *_lastPlace)) {
        hold.unlock();
        done();
        return;
    }
    const bool ends = message.endsAnswer;
    if (place != _frontPlace) {
        Waiting& waiting = _later[place];
        waiting.writes.push_back({std::move(message), std::move(done)});
        waiting.ended = ends;
        return;
    }
    _writes.push_back({std::move(message), std::move(done)});
    if (ends) {
        advancePlace();
    }
    if (_flushing || _awaitingWritable) {
        return;
    }
    _flushing = true;
    hold.unlock();
    if (writeHere) {
        flush();
    } else {
        writesFromOutside.add(shared_from_this());
    }
}

void Connection::endLineAt(std::uint64_t place) {
    std::unique_lock hold(writeLock);
    if (!_lastPlace || place < *_lastPlace) {
        _lastPlace = place;
    }
    std::deque<Write> dropped;
    for (auto later = _later.upper_bound(place); later != _later.end();
         later = _later.erase(later)) {
        std::move(later->second.writes.begin(), later->second.writes.end(),
                  std::back_inserter(dropped));
    }
    hold.unlock();
    fail(dropped);
}

void Connection::advancePlace() {
    while (!_lastPlace || _frontPlace < *_lastPlace) {
        ++_frontPlace;
        const auto next = _later.find(_frontPlace);
        if (next == _later.end()) {
            return;
        }
        std::move(next->second.writes.begin(), next->second.writes.end(),
                  std::back_inserter(_writes));
        const bool ended = next->second.ended;
        _later.erase(next);
        if (!ended) {
            return;
        }
    }
}

std::deque<Connection::Write> Connection::takeWrites() {
    std::deque<Write> all;
    all.swap(_writes);
    for (auto& [place, waiting] : _later) {
        std::move(waiting.writes.begin(), waiting.writes.end(), std::back_inserter(all));
    }
    _later.clear();
    return all;
}

namespace {

std::size_t inMemorySize(const OutgoingMessage& message) {
    return message.head.size() + message.body.size() +
           (message.shared ? message.shared->size() : 0);
}

std::size_t totalSize(const OutgoingMessage& message) {
    return inMemorySize(message) +
           (message.file ? static_cast<std::size_t>(message.file->size()) : 0);
}

} // namespace

// Head and body bytes leave in one system call; a file body follows straight from the page cache,
// the head held back until then so both share the first packets.
ssize_t Connection::sendRest(const Write& write) const {
    const OutgoingMessage& message = write.message;
    const std::size_t inMemory = inMemorySize(message);
    if (write.sent >= inMemory) {
        auto offset = static_cast<off_t>(write.sent - inMemory);
        const ssize_t sent =
            ::sendfile(fd, message.file->descriptor(), &offset, totalSize(message) - write.sent);
        if (sent == 0) {
            errno = EIO; // the file became shorter than its announced length
            return -1;
        }
        return sent;
    }
    const bool fileFollows = message.file && message.file->size() > 0;
    iovec parts[3];
    int count = 0;
    std::size_t skip = write.sent;
    for (const std::string* part : {&message.head, &message.body, message.shared.get()}) {
        if (part == nullptr) {
            continue;
        }
        if (skip >= part->size()) {
            skip -= part->size();
            continue;
        }
        parts[count].iov_base = const_cast<char*>(part->data() + skip);
        parts[count].iov_len = part->size() - skip;
        skip = 0;
        ++count;
    }
    msghdr wire{};
    wire.msg_iov = parts;
    wire.msg_iovlen = static_cast<std::size_t>(count);
    return ::sendmsg(fd, &wire, MSG_NOSIGNAL | MSG_DONTWAIT | (fileFollows ? MSG_MORE : 0));
}

// Runs on the thread that claimed `_flushing`. Completions that write again only queue, so the
// loop takes their messages without recursing.
void Connection::flush() {
    std::unique_lock hold(writeLock);
    bool waitForSpace = false;
    while (!_closed && !_writes.empty()) {
        Write& front = _writes.front(); // stays valid: others only append
        hold.unlock();
        const std::size_t total = totalSize(front.message);
        // An empty message only marks a point in the order (the end of an event stream).
        const ssize_t sent = total == 0 ? 0 : sendRest(front);
        const int error = sent < 0 ? errno : 0;
        if (sent < 0 && error != EINTR && error != EAGAIN && error != EWOULDBLOCK) {
            // The answer cannot be finished (peer gone, file cut short): ending the connection
            // here lets the receive thread drop it instead of the client waiting for the rest.
            ::shutdown(fd, SHUT_RDWR);
        }
        if (sent >= 0) {
            front.sent += static_cast<std::size_t>(sent);
        }
        if (sent >= 0 && front.sent == total) {
            {
                hold.lock();
                Write finished = std::move(_writes.front());
                _writes.pop_front();
                hold.unlock();
                // Let go here, unlocked: the last hold on an answer may write once more.
                finished.done();
            }
            hold.lock();
            continue;
        }
        hold.lock();
        if (sent >= 0 || error == EINTR) {
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            waitForSpace = true;
        } else {
            _closed = true;
        }
        break;
    }
    finishFlush(hold, waitForSpace);
}

void Connection::finishFlush(std::unique_lock<std::mutex>& hold, bool waitForSpace) {
    _flushing = false;
    std::function<void()> closeSocket = std::move(_deferredClose);
    _deferredClose = nullptr;
    std::deque<Write> failed;
    if (_closed) {
        failed = takeWrites();
    } else if (waitForSpace) {
        _awaitingWritable = true;
    }
    hold.unlock();
    fail(failed);
    if (closeSocket) {
        asio::post(socket.get_executor(), std::move(closeSocket));
    } else if (waitForSpace && failed.empty()) {
        asio::post(socket.get_executor(), [self = shared_from_this()] { self->awaitWritable(); });
    }
}

void Connection::awaitWritable() {
    socket.async_wait(asio::ip::tcp::socket::wait_write,
                      [self = shared_from_this()](asio::error_code error) {
                          std::unique_lock hold(self->writeLock);
                          self->_awaitingWritable = false;
                          if (error || self->_closed) {
                              self->_closed = true;
                              std::deque<Write> failed = self->takeWrites();
                              hold.unlock();
                              fail(failed);
                              return;
                          }
                          self->_flushing = true;
                          hold.unlock();
                          // The rest of a large answer is written by a handler thread, so that
                          // the receive thread only reads.
                          self->writesFromOutside.add(self);
                      });
}

void Connection::shutDown(std::function<void()> closeSocket) {
    std::unique_lock hold(writeLock);
    _closed = true;
    if (_flushing) {
        _deferredClose = std::move(closeSocket);
        return;
    }
    std::deque<Write> failed;
    if (!_awaitingWritable) {
        failed = takeWrites(); // otherwise the aborted wait reports them
    }
    hold.unlock();
    fail(failed);
    closeSocket();
}

void Connection::expectAnswer() {
    std::lock_guard hold(answerLock);
    ++_unanswered;
}

void Connection::answerWritten() {
    std::lock_guard hold(answerLock);
    _unanswered -= _unanswered > 0 ? 1 : 0;
    if (_unanswered == 0) {
        _activeAt = std::chrono::steady_clock::now();
    }
}

void Connection::touch() {
    std::lock_guard hold(answerLock);
    _activeAt = std::chrono::steady_clock::now();
}

std::optional<std::chrono::steady_clock::time_point> Connection::idleSince() {
    std::lock_guard hold(answerLock);
    if (_unanswered > 0) {
        return std::nullopt;
    }
    return _activeAt;
}

// Writes that can no longer be made still report completion, as senders rely on.
void Connection::fail(std::deque<Write>& writes) {
    for (auto& write : writes) {
        write.done();
    }
    writes.clear();
}

} // namespace ambertide::detail
