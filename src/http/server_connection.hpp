// One accepted socket of NWHTTPServer. Reading, waiting and closing happen on the server's
// receive thread; `write` is safe from any thread: answers go out in request order, whichever
// thread makes them, and each answer's messages in call order, straight from the calling thread
// while the socket takes them, and from a handler thread once a full socket has drained. The lock
// guards only the queues and flags, never a system call.
#pragma once

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include "http/body_budget.hpp"
#include "http/serial_sender.hpp"
#include "http/write_queue.hpp"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ambertide::detail {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // `outside` writes on the server's own threads for senders outside them.
    Connection(asio::ip::tcp::socket accepted, WriteQueue& outside);

    // Queues one message of the answer at `place` (the request's place in line, counted from 0);
    // it waits behind the answers of earlier places until each has written its `endsAnswer`
    // message. `done` runs once it was written, or at once when the connection is closed, on
    // whichever thread finished the write. With `writeHere` the calling thread writes (a server
    // thread); otherwise it only queues, so a publisher feeding hundreds of streams never waits on
    // their sockets.
    void write(std::uint64_t place, OutgoingMessage message, std::function<void()> done,
               bool writeHere);
    // Nothing of the answers after the one at `place` is written: the connection ends there.
    void endLineAt(std::uint64_t place);
    // Receive thread: refuses further writes and runs `closeSocket` there once no write is in
    // progress (immediately when none is).
    void shutDown(std::function<void()> closeSocket);

    // Answers owed, counted by the receive thread and settled by whichever thread wrote an
    // answer's first message, so that finishing one costs no hop to the receive thread.
    void expectAnswer();
    void answerWritten();
    // Progress now: accepted, a body piece arrived.
    void touch();
    // Since when nothing happened (accepted, a body piece, the last answer written); none while
    // an answer is owed.
    std::optional<std::chrono::steady_clock::time_point> idleSince();

    asio::ip::tcp::socket socket;               // receive thread only
    std::string remote;                         // set once at accept
    std::unique_ptr<asio::steady_timer> linger; // receive thread only
    // Receive thread only: the idle or stalled-body deadline, the room of the body budget the
    // request being read claims, whether it holds it or waits for it, and whether the socket is
    // counted against the connection limits.
    std::unique_ptr<asio::steady_timer> deadline;
    BodyClaim body;
    bool holdsBody = false;
    bool waitingForBody = false;
    // Receive thread only: the place in line of the answer to the request being read.
    std::uint64_t nextPlace = 0;
    // Receive thread only: bytes read so far; since when the body has waited for room, or since
    // when its rate is being measured, and the bytes read by then.
    std::uint64_t bytesRead = 0;
    std::chrono::steady_clock::time_point bodySince{};
    std::uint64_t bytesReadAtBodySince = 0;
    bool counted = false;
    bool deadlineArmed = false;

private:
    struct Write {
        OutgoingMessage message;
        std::function<void()> done;
        std::size_t sent = 0; // touched only by the thread that flushes
    };

    friend class WriteQueue;

    // The messages of a later answer, kept until the answers before it have ended.
    struct Waiting {
        std::deque<Write> writes;
        bool ended = false;
    };

    ssize_t sendRest(const Write& write) const;
    // Under the lock: moves past the front answer and queues what later answers left waiting.
    void advancePlace();
    // Under the lock: every write not yet made, in order, for failing them.
    std::deque<Write> takeWrites();
    void flush();
    void finishFlush(std::unique_lock<std::mutex>& hold, bool waitForSpace);
    void awaitWritable();
    static void fail(std::deque<Write>& writes);

    const int fd;
    WriteQueue& writesFromOutside;
    std::mutex writeLock;
    std::deque<Write> _writes;     // of the answer at `_frontPlace` and those it released
    std::uint64_t _frontPlace = 0; // the answer now being written
    std::map<std::uint64_t, Waiting> _later;
    std::optional<std::uint64_t> _lastPlace;
    bool _flushing = false;         // one thread is writing the queue out
    bool _awaitingWritable = false; // the socket is full; the receive thread waits for room
    bool _closed = false;
    std::function<void()> _deferredClose;

    std::mutex answerLock;
    std::size_t _unanswered = 0;
    std::chrono::steady_clock::time_point _activeAt = std::chrono::steady_clock::now();
};

} // namespace ambertide::detail
