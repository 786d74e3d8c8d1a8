#include "resolume-sim/sim_osc_input.hpp"

#include <lo/lo.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

namespace ambertide::detail {

namespace {

void ignoreError(int, const char*, const char*) {}

bool isPress(const char* types, lo_arg** argv, int argc) {
    if (argc == 0) {
        return true; // a bare message is a click
    }
    switch (types[0]) {
    case LO_INT32:
        return argv[0]->i != 0;
    case LO_FLOAT:
        return argv[0]->f != 0.0F;
    case LO_INT64:
        return argv[0]->h != 0;
    case LO_DOUBLE:
        return argv[0]->d != 0.0;
    case LO_TRUE:
        return true;
    default:
        return false;
    }
}

int onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message,
              void* input) {
    static_cast<SimOscInput*>(input)->addMessage({path, isPress(types, argv, argc)});
    return 0;
}

int onBundleStart(lo_timetag, void* input) {
    static_cast<SimOscInput*>(input)->beginBundle();
    return 0;
}

int onBundleEnd(void* input) {
    static_cast<SimOscInput*>(input)->endBundle();
    return 0;
}

// The port the kernel gave the socket.
int localPort(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return 0;
    }
    return address.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

} // namespace

SimOscInput::SimOscInput(OnPacket packetHandler) : onPacket(std::move(packetHandler)) {}

SimOscInput::~SimOscInput() {
    stop();
}

void SimOscInput::start(int port) {
    stop();
    // A free port is left to the kernel: liblo's own pick follows the clock's second, so
    // stand-ins started in the same second would all try one port, and one of them could take
    // a port another had just closed and act on datagrams meant for nobody.
    const std::string service = std::to_string(port);
    lo_server server = lo_server_new_with_proto(service.c_str(), LO_UDP, ignoreError);
    if (server == nullptr) {
        throw std::runtime_error("Resolume stand-in could not take OSC on UDP port " +
                                 std::to_string(port));
    }
    lo_server_add_method(server, nullptr, nullptr, onMessage, this);
    lo_server_add_bundle_handlers(server, onBundleStart, onBundleEnd, this);
    boundPort = port == 0 ? localPort(lo_server_get_socket_fd(server)) : lo_server_get_port(server);
    stopping = false;
    _thread = std::thread([this, server] { receive(server); });
}

void SimOscInput::stop() {
    if (!_thread.joinable()) {
        return;
    }
    stopping = true;
    _thread.join();
}

void SimOscInput::receive(void* server) {
    auto* lo = static_cast<lo_server>(server);
    while (!stopping) {
        // Wakes every 20 ms to see whether to stop.
        lo_server_recv_noblock(lo, 20);
    }
    lo_server_free(lo);
}

void SimOscInput::beginBundle() {
    if (_bundleDepth++ == 0) {
        _pending = {true, {}, std::chrono::steady_clock::now()};
    }
}

void SimOscInput::endBundle() {
    if (--_bundleDepth == 0) {
        onPacket(std::move(_pending));
        _pending = {};
    }
}

void SimOscInput::addMessage(SimOscMessage message) {
    if (_bundleDepth > 0) {
        _pending.messages.push_back(std::move(message));
        return;
    }
    onPacket({false, {std::move(message)}, std::chrono::steady_clock::now()});
}

} // namespace ambertide::detail
