#include "http/http_server.hpp"

#include "http/server_core.hpp"

namespace ambertide {

NWHTTPServer::NWHTTPServer(std::uint16_t port, Handler handler,
                           std::optional<std::string> serviceType,
                           std::optional<std::string> serviceName,
                           std::map<std::string, std::string> txtRecord, HeadRefusal headRefusal,
                           ServerLimits limits)
    : runtime(std::make_shared<detail::ServerRuntime>()),
      core(std::make_shared<detail::ServerCore>(
          runtime, port, std::move(handler), std::move(serviceType), std::move(serviceName),
          std::move(txtRecord), std::move(headRefusal), limits)) {}

NWHTTPServer::~NWHTTPServer() {
    try {
        stop();
    } catch (...) {
        // A close handler failed; the threads are told to end all the same.
        runtime->halt();
    }
    if (runtime->onOwnThread()) {
        // Let go from a handler or a close handler: those threads cannot be joined from here, and
        // the sockets wait for them.
        detail::ServerRuntime::finishElsewhere(runtime, std::move(core));
    }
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
