#include "http/http_server.hpp"

#include "http/server_core.hpp"

#include <thread>

namespace ambertide {

namespace {

// A thread outside the server may still be in the middle of a write, holding the server for a
// moment; its sockets must be gone before the receive queue they belong to.
void releaseBeforeRuntime(std::shared_ptr<detail::ServerCore>& core) {
    const std::weak_ptr<detail::ServerCore> watch = core;
    core.reset();
    while (!watch.expired()) {
        std::this_thread::yield();
    }
}

} // namespace

NWHTTPServer::NWHTTPServer(std::uint16_t port, Handler handler,
                           std::optional<std::string> serviceType,
                           std::optional<std::string> serviceName,
                           std::map<std::string, std::string> txtRecord, HeadRefusal headRefusal,
                           ServerLimits limits)
    : runtime(std::make_shared<detail::ServerRuntime>()),
      core(std::make_shared<detail::ServerCore>(
          *runtime, port, std::move(handler), std::move(serviceType), std::move(serviceName),
          std::move(txtRecord), std::move(headRefusal), limits)) {}

NWHTTPServer::~NWHTTPServer() {
    try {
        core->stop();
    } catch (...) {
        // The receive thread is gone already; nothing is left to close.
    }
    if (runtime->onOwnThread()) {
        // Destroyed from one of its own threads (a handler let go of the last owner): those
        // threads cannot be joined from here, so a short-lived thread finishes the shutdown.
        std::thread([runtime = std::move(runtime), core = std::move(core)]() mutable {
            runtime->halt();
            releaseBeforeRuntime(core);
            runtime.reset();
        }).detach();
        return;
    }
    runtime->halt();
    releaseBeforeRuntime(core);
    runtime.reset();
}

std::uint16_t NWHTTPServer::start() {
    return core->start();
}

void NWHTTPServer::stop() {
    core->stop();
}

std::uint16_t NWHTTPServer::port() const {
    return core->boundPort();
}

} // namespace ambertide
