#pragma once
// Arena's OSC input for the stand-in: UDP datagrams holding one message or a bundle of them.
// The receiving thread hands every packet over whole, stamped with the instant it arrived, so
// the messages of a bundle are acted on together as Arena does within one frame.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ambertide {

struct SimOscMessage {
    std::string address;
    bool press = false; // a nonzero number or true; a release is a zero
};

struct SimOscPacket {
    bool bundle = false;
    std::vector<SimOscMessage> messages;
    std::chrono::steady_clock::time_point received;
};

namespace detail {

class SimOscInput {
public:
    using OnPacket = std::function<void(SimOscPacket)>;

    explicit SimOscInput(OnPacket onPacket);
    ~SimOscInput();
    SimOscInput(const SimOscInput&) = delete;
    SimOscInput& operator=(const SimOscInput&) = delete;

    // Binds the UDP port (0 picks a free one) on every address and starts receiving; fails with
    // std::runtime_error when the port cannot be bound.
    void start(int port);
    // Stops receiving and waits for the thread; the port is closed afterwards.
    void stop();
    int port() const { return boundPort; }

    // Called from liblo's dispatch, on the receiving thread only.
    void beginBundle();
    void endBundle();
    void addMessage(SimOscMessage message);

private:
    void receive(void* server);

    OnPacket onPacket;
    std::thread _thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> boundPort{0};
    // The packet being read; touched by the receiving thread only.
    SimOscPacket _pending;
    int _bundleDepth = 0;
};

} // namespace detail
} // namespace ambertide
