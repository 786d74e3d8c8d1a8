#include "lan/lan_server.hpp"

#include "http/text_rules.hpp"
#include "lan/web_app_answer.hpp"

#include <chrono>

namespace ambertide {

// Rows that need a token test it before they are told apart from the rows below them, so a
// client without one learns nothing about which paths exist. The browser app's page and files
// load before any login; the VJ's rows come before the last one.
const std::vector<LANServer::Route> LANServer::ROUTES = {
    {"GET", "/", false, Access::open,
     [](LANServer&, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply, std::string_view) {
         reply->respond(webAppAnswer("/"));
     }},
    {"GET", "/app/", true, Access::open,
     [](LANServer&, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { reply->respond(webAppAnswer(request.path())); }},
    {"POST", "/api/v1/auth", false, Access::open,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleAuth(request, reply); }},
    {"", "/api/v1/auth", false, Access::open,
     [](LANServer&, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply, std::string_view) {
         reply->respond(errorAnswer(405, "Method not allowed"));
     }},
    {"GET", "/api/v1/events", false, Access::staffToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.startEventsStream(request, reply); }},
    {"POST", "/api/v1/deliveries", false, Access::staffToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleDelivery(std::move(request), reply); }},
    {"GET", "/api/v1/assets/cards/", true, Access::staffToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view rest) { server.serveAssetFile(reply, server.storage.cards, rest); }},
    {"GET", "/api/v1/assets/thumbnails/", true, Access::staffToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view rest) { server.serveAssetFile(reply, server.storage.thumbnails, rest); }},
    {"GET", "/api/v1/assets/resolume-clips/", true, Access::staffToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleClipThumbnail(reply, request.path()); }},
    {"POST", "/api/v1/operator/auth", false, Access::open,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleOperatorAuth(request, reply); }},
    {"", "/api/v1/operator/auth", false, Access::open,
     [](LANServer&, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply, std::string_view) {
         reply->respond(errorAnswer(405, "Method not allowed"));
     }},
    {"POST", "/api/v1/operator/clear", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleOperatorClear(reply); }},
    {"", "/api/v1/operator/items/", true, Access::operatorToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view rest) { server.handleOperatorItem(request.method, reply, rest); }},
    {"", "/api/v1/operator/", true, Access::operatorToken,
     [](LANServer&, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply, std::string_view) {
         reply->respond(errorAnswer(404, "Not found"));
     }},
    {"", "", true, Access::staffToken,
     [](LANServer&, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply, std::string_view) {
         reply->respond(errorAnswer(404, "Not found"));
     }},
};

std::shared_ptr<LANServer> LANServer::create(std::shared_ptr<ShowState> state,
                                             StorageDirectories storage, OnDelivery onDelivery,
                                             OnResolumeThumbnail onResolumeThumbnail,
                                             Clock nowSeconds, OperatorActions operatorActions) {
    return std::make_shared<LANServer>(Passkey{}, std::move(state), std::move(storage),
                                       std::move(onDelivery), std::move(onResolumeThumbnail),
                                       std::move(nowSeconds), std::move(operatorActions));
}

double LANServer::systemSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

LANServer::LANServer(Passkey, std::shared_ptr<ShowState> showState, StorageDirectories directories,
                     OnDelivery delivery, OnResolumeThumbnail resolumeThumbnail, Clock timeSource,
                     OperatorActions actions)
    : state(std::move(showState)), storage(std::move(directories)), onDelivery(std::move(delivery)),
      onResolumeThumbnail(std::move(resolumeThumbnail)), nowSeconds(std::move(timeSource)),
      operatorActions(std::move(actions)),
      pinLimiter(MAX_PIN_FAILURES, PIN_LOCKOUT_MS,
                 [clock = this->nowSeconds] { return clock() * 1000.0; }),
      vjPinLimiter(MAX_PIN_FAILURES, PIN_LOCKOUT_MS,
                   [clock = this->nowSeconds] { return clock() * 1000.0; }) {
    // Saving a new staff PIN signs every phone out; a new VJ PIN, every VJ.
    pinWatch = this->state->bus().subscribe(
        [weakTokens = std::weak_ptr(tokens), weakVjTokens = std::weak_ptr(vjTokens),
         weakState = std::weak_ptr(this->state)](const std::string& name, const std::string&) {
            if (name != "config:updated") {
                return;
            }
            auto tokenStore = weakTokens.lock();
            auto vjTokenStore = weakVjTokens.lock();
            auto show = weakState.lock();
            if (tokenStore && vjTokenStore && show) {
                const AppConfig config = show->config();
                tokenStore->revokeOthers(config.pin);
                vjTokenStore->revokeOthers(config.vjPin);
            }
        });
}

LANServer::~LANServer() {
    state->bus().unsubscribe(pinWatch);
}

std::uint16_t LANServer::start(std::uint16_t port) {
    const std::weak_ptr<LANServer> weak = weak_from_this();
    auto http = std::make_shared<NWHTTPServer>(
        port,
        [weak](HTTPRequest request, std::shared_ptr<HTTPReply> reply) {
            if (auto self = weak.lock()) {
                self->route(std::move(request), reply);
            }
        },
        "_ambertide._tcp", "Ambertide",
        std::map<std::string, std::string>{{"api", "1"}, {"pinRequired", "1"}},
        [weak](const HTTPRequest& head,
               std::int64_t declaredLength) -> std::optional<HTTPResponse> {
            if (auto self = weak.lock()) {
                return self->checkHead(head, declaredLength);
            }
            return std::nullopt;
        });
    {
        std::lock_guard hold(httpLock);
        _http = http;
    }
    const std::uint16_t bound = http->start();
    boundPort = bound;
    return bound;
}

void LANServer::stop() {
    std::shared_ptr<NWHTTPServer> http;
    {
        std::lock_guard hold(httpLock);
        http = _http;
    }
    if (http) {
        http->stop();
    }
}

const LANServer::Route& LANServer::routeFor(std::string_view method, std::string_view path) {
    for (const Route& candidate : ROUTES) {
        const bool methodMatches = candidate.method.empty() || candidate.method == method;
        const bool pathMatches =
            candidate.prefix ? path.starts_with(candidate.path) : path == candidate.path;
        if (methodMatches && pathMatches) {
            return candidate;
        }
    }
    return ROUTES.back(); // the last row takes every request
}

void LANServer::route(HTTPRequest request, const std::shared_ptr<HTTPReply>& reply) {
    const std::string path = request.path();
    const Route& candidate = routeFor(request.method, path);
    if (candidate.access != Access::open) {
        const Holder holder = tokenHolder(request);
        if (holder == Holder::nobody) {
            reply->respond(errorAnswer(401, "wrong-token"));
            return;
        }
        if (candidate.access == Access::operatorToken && holder != Holder::vj) {
            reply->respond(errorAnswer(403, OPERATOR_ONLY_MESSAGE));
            return;
        }
    }
    const std::string rest = path.substr(candidate.path.size());
    candidate.action(*this, request, reply, rest);
}

std::optional<HTTPResponse> LANServer::checkHead(const HTTPRequest& head,
                                                 std::int64_t declaredContentLength) const {
    const std::string path = head.path();
    if (auto refusal = refuseHead(head.method, path, declaredContentLength)) {
        return refusal;
    }
    // The same answer the route gives once the body is in, before the body holds any room.
    if (declaredContentLength > 0 && routeFor(head.method, path).access != Access::open &&
        tokenHolder(head) == Holder::nobody) {
        return errorAnswer(401, "wrong-token");
    }
    return std::nullopt;
}

std::optional<HTTPResponse> LANServer::refuseHead(const std::string& method,
                                                  const std::string& path,
                                                  std::int64_t declaredContentLength) const {
    const std::int64_t limit = method == "POST" && path == "/api/v1/deliveries"
                                   ? state->config().maxUploadSizeBytes + DELIVERY_OVERHEAD_BYTES
                                   : MAX_OTHER_BODY_BYTES;
    if (declaredContentLength > limit) {
        return errorAnswer(413, REQUEST_TOO_LARGE_MESSAGE);
    }
    return std::nullopt;
}

std::optional<std::string> LANServer::bearerToken(const HTTPRequest& request) {
    const auto value = request.header("authorization");
    constexpr std::string_view SCHEME = "bearer ";
    if (!value || !asciiLower(*value).starts_with(SCHEME)) {
        return std::nullopt;
    }
    const std::string_view token =
        detail::trimHorizontalSpace(std::string_view(*value).substr(SCHEME.size()));
    if (token.empty()) {
        return std::nullopt;
    }
    return std::string(token);
}

LANServer::Holder LANServer::tokenHolder(const HTTPRequest& request) const {
    const auto token = bearerToken(request);
    return token ? tokenHold(*token).holder : Holder::nobody;
}

LANServer::TokenHold LANServer::tokenHold(std::string_view token) const {
    const AppConfig config = state->config();
    const double now = nowSeconds();
    const double lifetime = static_cast<double>(config.sessionDurationMinutes) * 60.0;
    if (const auto until = tokens->validUntil(token, config.pin, now, lifetime)) {
        return {Holder::staff, *until};
    }
    if (const auto until = vjTokens->validUntil(token, config.vjPin, now, lifetime)) {
        return {Holder::vj, *until};
    }
    return {};
}

} // namespace ambertide
