/*
 * Answers phones and operators over HTTP. A table maps method and path to an access level and an
 * action; route picks the first row that fits, tests token, method and media type in that order,
 * and runs the action. Before a body is read, checkHead makes some of the same tests on the head
 * alone. Who holds a token is worked out from two token stores and the current configuration, and
 * the event streams use the same rule. An instance comes from create, which subscribes it to the
 * show; start then builds the HTTP server, whose callbacks hold the instance only weakly.
 */
#include "lan/lan_server.hpp"

#include "core/errors.hpp"
#include "http/text_rules.hpp"
#include "lan/operator_config.hpp"
#include "lan/surface_choice.hpp"
#include "lan/web_app_answer.hpp"
#include "lan/wire_json.hpp"

#include <chrono>

namespace ambertide {

// Rows that need a token test it before they are told apart from the rows below them, so a
// client without one learns nothing about which paths exist. The browser app's page and files
// load before any login; the VJ's rows come before the last one, each of its actions one row.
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
        std::string_view) { server.handleAuth(request, reply); },
     true, true},
    {"GET", "/api/v1/events", false, Access::staffToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.startEventsStream(request, reply); }},
    {"POST", "/api/v1/deliveries", false, Access::staffToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleDelivery(std::move(request), reply); }},
    {"GET", CARD_ASSETS, true, Access::staffToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view rest) { server.serveAssetFile(reply, server.storage.cards, rest); }},
    {"GET", THUMBNAIL_ASSETS, true, Access::staffToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view rest) { server.serveAssetFile(reply, server.storage.thumbnails, rest); }},
    {"GET", CLIP_ASSETS, true, Access::staffToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleClipThumbnail(reply, request.path()); }},
    {"GET", "/api/v1/templates", false, Access::staffToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleTemplates(reply); }},
    {"POST", "/api/v1/operator/auth", false, Access::open,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleOperatorAuth(request, reply); },
     true, true},
    {"POST", "/api/v1/operator/clear", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) {
         // The action owns the body, so it does not depend on how long the request lives.
         server.answerAction(reply, [body = std::move(request.body)](ShowOperations& show) {
             // A surface found in the body limits the clearing to that one; otherwise clearLive
             // runs.
             if (const auto surface = clearSurfaceOf(body)) {
                 show.clearSurface(*surface);
             } else {
                 show.clearLive();
             }
             return nlohmann::json::object();
         });
     }},
    {"GET", "/api/v1/operator/export", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleExport(reply); }},
    {"DELETE", "/api/v1/operator/items/{id}", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view id) {
         // The id is a view into the path string that route keeps only until this call returns, so
         // the action takes a copy. The other item rows copy theirs for the same reason.
         server.answerItem(reply, [id = std::string(id)](ShowOperations& show) {
             return show.deleteMessage(id); // as it was before
         });
     },
     true},
    {"POST", "/api/v1/operator/items/{id}/send", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view id) { server.handleSend(request, reply, std::string(id)); },
     true},
    {"POST", "/api/v1/operator/items/{id}/restore", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view id) {
         server.answerItem(
             reply, [id = std::string(id)](ShowOperations& show) { return show.restoreItem(id); });
     },
     true},
    {"POST", "/api/v1/operator/items/{id}/again", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view id) {
         server.answerItem(
             reply, [id = std::string(id)](ShowOperations& show) { return show.showAgain(id); });
     },
     true},
    {"GET", "/api/v1/operator/shown", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.answerShown(reply); },
     true},
    {"POST", "/api/v1/operator/items/{id}/extend", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view id) { server.handleExtend(request, reply, std::string(id)); },
     true},
    {"POST", "/api/v1/operator/items/{id}/cancel", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view id) {
         server.answerItem(
             reply, [id = std::string(id)](ShowOperations& show) { return show.cancelItem(id); });
     },
     true},
    {"GET", "/api/v1/operator/config", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) {
         server.answerAction(reply, [](ShowOperations& show) { return operatorSettings(show); });
     }},
    {"PATCH", "/api/v1/operator/config", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) {
         server.answerAction(reply, [body = std::move(request.body)](ShowOperations& show) {
             return patchOperatorSettings(show, body);
         });
     },
     true},
    {"POST", "/api/v1/operator/items/{id}/approve", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view id) {
         server.answerItem(reply, [id = std::string(id)](ShowOperations& show) {
             return show.approveMessage(id);
         });
     },
     true},
    {"POST", "/api/v1/operator/items/{id}/reject", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view id) {
         server.answerItem(reply, [id = std::string(id)](ShowOperations& show) {
             return show.rejectMessage(id); // as it was before
         });
     },
     true},
    {"POST", "/api/v1/operator/test-card", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) {
         server.answerAction(reply, [](ShowOperations& show) {
             show.testTheWall();
             return nlohmann::json::object();
         });
     },
     true},
    {"GET", "/api/v1/operator/autoplay", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) {
         server.answerAction(
             reply, [](ShowOperations& show) { return autoplayJSON(show.autoplayStatus()); });
     }},
    {"POST", "/api/v1/operator/autoplay", false, Access::operatorToken,
     [](LANServer& server, HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
        std::string_view) { server.handleAutoplay(request, reply); },
     true},
    {"", "/api/v1/operator/", true, Access::operatorToken,
     [](LANServer&, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply, std::string_view) {
         // Only a VJ token gets this far. Without this row, an unknown operator path would fall to
         // the last one, and a staff token would be told 404 there instead of the 403 it gets on
         // the other operator paths.
         reply->respond(errorAnswer(404, "Not found"));
     }},
    {"", "", true, Access::staffToken,
     [](LANServer&, HTTPRequest&, const std::shared_ptr<HTTPReply>& reply, std::string_view) {
         // An empty prefix fits every path and an empty method every method, so the search ends
         // here at the latest. It has to stay the last row, both for that and because routeFor
         // falls back on it.
         reply->respond(errorAnswer(404, "Not found"));
     }},
};

std::shared_ptr<LANServer> LANServer::create(std::weak_ptr<ShowOperations> show,
                                             StorageDirectories storage, Clock nowSeconds,
                                             std::shared_ptr<SQLiteStore> sessions) {
    auto server = std::make_shared<LANServer>(Passkey{}, std::move(show), std::move(storage),
                                              std::move(nowSeconds), sessions);
    // If the show is already gone, the server is still returned, only without a subscription;
    // operate then throws for the actions that need the show.
    if (const auto operations = server->show.lock()) {
        // Holds what it uses, never the server: the last hold on it must not go on a thread
        // that publishes.
        server->subscription = operations->subscribe(
            [weakShow = server->show, staff = server->tokens, vj = server->vjTokens,
             all = server->streams](const ShowEvent& event) {
                // Held until the callback ends, so that the show cannot go away between the
                // configuration being read and the event being forwarded.
                const auto current = weakShow.lock();
                if (!current) {
                    return;
                }
                if (event.name == "config:updated") {
                    // Saving a new staff PIN signs every phone out; a new VJ PIN, every VJ.
                    const AppConfig config = current->config();
                    // Both stores are brought up to date before the event is forwarded, because
                    // the streams check their tokens again on this same event and must see the
                    // stores as they are after the change.
                    staff->revokeOthers(config.pin);
                    vj->revokeOthers(config.vjPin);
                }
                all->forward(event);
            });
    }
    return server;
}

// Wall-clock time in seconds with fractions: 1500 ms after the clock's epoch gives 1.5. Unlike a
// steady clock, it can jump when the computer's time is set.
double LANServer::systemSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The later initialisers read show, nowSeconds, tokens and vjTokens, so these must be declared
// before the limiters and the streams, whatever the order written here. The closures copy the
// members, since the parameters have been moved from by then. The limiters count in milliseconds,
// so a clock at 12.5 s reads 12500 to them.
LANServer::LANServer(Passkey, std::weak_ptr<ShowOperations> showOperations,
                     StorageDirectories directories, Clock timeSource,
                     const std::shared_ptr<SQLiteStore>& sessions)
    : show(std::move(showOperations)), storage(std::move(directories)),
      nowSeconds(std::move(timeSource)), tokens(std::make_shared<TokenStore>("staff", sessions)),
      vjTokens(std::make_shared<TokenStore>("vj", sessions)),
      pinLimiter(MAX_PIN_FAILURES, PIN_LOCKOUT_MS,
                 [clock = this->nowSeconds] { return clock() * 1000.0; }),
      vjPinLimiter(MAX_PIN_FAILURES, PIN_LOCKOUT_MS,
                   [clock = this->nowSeconds] { return clock() * 1000.0; }),
      streams(EventStreams::create(
          [weakShow = show, staff = tokens, vj = vjTokens,
           clock = nowSeconds](const std::string& token) {
              // The configuration and the time are read on each check, so a token is judged by the
              // PINs and session length in force at that moment, not by those at login.
              return holdOf(token, configOf(weakShow), clock(), *staff, *vj).validUntil;
          },
          nowSeconds,
          [weakShow = show](const ShowEvent& event) -> std::optional<std::string> {
              const auto operations = weakShow.lock();
              if (!operations) {
                  // No data makes the streams skip the event without touching any connection.
                  return std::nullopt;
              }
              return eventData(event, photosOf(*operations));
          })) {}

// An event already on its way can still finish while this runs, since the subscribed closure holds
// the stores and streams themselves and never the server.
LANServer::~LANServer() {
    if (const auto operations = show.lock()) {
        operations->unsubscribe(subscription);
    }
}

std::uint16_t LANServer::start(std::uint16_t port) {
    // The HTTP server is owned by this object, so a strong pointer in its callbacks would keep
    // both alive for good. This also requires the object to be owned by a shared pointer, as
    // create arranges.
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
        },
        bodyLimits(configOf(show).uploadsDir));
    {
        std::lock_guard hold(httpLock);
        // Stored before starting, so that a stop from another thread finds the server even while
        // it starts. The lock covers the pointer alone and is not held during the start.
        _http = http;
    }
    const std::uint16_t bound = http->start();
    // The port the server reports is kept and returned, not the one asked for.
    boundPort = bound;
    return bound;
}

void LANServer::stop() {
    std::shared_ptr<NWHTTPServer> http;
    {
        std::lock_guard hold(httpLock);
        // Copied under the lock and stopped outside it, so a slow stop holds up nobody who needs
        // the pointer. Before any start it is null and there is nothing to stop.
        http = _http;
    }
    if (http) {
        http->stop();
    }
}

// Gives the part of the path that the action receives: the remainder for a prefix row, the id for
// a row with one, and an empty view for an exact match. On the row "/app/", the path
// "/app/main.js" gives "main.js". No value means the row does not fit, which callers must not
// confuse with an empty view. The view points into requestPath and is valid only as long as that
// string.
std::optional<std::string_view> LANServer::Route::fit(std::string_view requestPath) const {
    if (prefix) {
        if (!requestPath.starts_with(path)) {
            return std::nullopt;
        }
        return requestPath.substr(path.size());
    }
    const std::size_t hole = path.find(ID_SEGMENT);
    if (hole == std::string_view::npos) {
        return requestPath == path ? std::optional(std::string_view()) : std::nullopt;
    }
    // For "/api/v1/operator/items/{id}/send", the head ends with "items/" and the tail is "/send".
    // When the id comes last, the tail is empty and fits any ending.
    const std::string_view head = path.substr(0, hole);
    const std::string_view tail = path.substr(hole + ID_SEGMENT.size());
    // The length test refuses an empty id and keeps head and tail from sharing a slash. With a
    // head of 23 characters and a tail of 5, a path needs at least 29, which leaves an id of one.
    if (requestPath.size() <= head.size() + tail.size() || !requestPath.starts_with(head) ||
        !requestPath.ends_with(tail)) {
        return std::nullopt;
    }
    const std::string_view id =
        requestPath.substr(head.size(), requestPath.size() - head.size() - tail.size());
    // An id is a single segment. Otherwise the row ending in the id would also fit "items/7/send",
    // with "7/send" as its id, and it stands before the row meant for that path.
    if (id.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    return id;
}

// The first row that fits both path and method wins, so order in the table matters. A row that
// refuses other methods also wins on its path alone, and the caller then learns that the method
// was wrong. Such a row hides every later row for the same path, so of several rows sharing one,
// only the last may carry that mark.
LANServer::RouteMatch LANServer::routeFor(std::string_view method, std::string_view path) {
    for (const Route& candidate : ROUTES) {
        const auto rest = candidate.fit(path);
        if (!rest) {
            continue;
        }
        const bool methodMatches = candidate.method.empty() || candidate.method == method;
        if (methodMatches || candidate.otherMethodsRefused) {
            return {candidate, *rest, methodMatches};
        }
    }
    return {ROUTES.back(), {}, true}; // the last row takes every request
}

void LANServer::route(HTTPRequest request, const std::shared_ptr<HTTPReply>& reply) {
    // The host name is tested first, so a request addressed to a name not accepted here gets 421
    // whatever its path or token.
    if (!hostNames.accepts(request.header("host"))) {
        reply->respond(errorAnswer(421, MISDIRECTED_MESSAGE));
        return;
    }
    // The match holds a view into this string, so it has to stay a named variable until the action
    // has returned.
    const std::string path = request.path();
    const RouteMatch match = routeFor(request.method, path);
    if (match.route.access != Access::open) {
        const Holder holder = tokenHolder(request);
        // Tested before the method, so that without a token a wrong method and an unknown path
        // both get the same 401.
        if (holder == Holder::nobody) {
            reply->respond(errorAnswer(401, "wrong-token"));
            return;
        }
        // The token is known but does not reach this far, hence 403 and not 401. The reverse needs
        // no test: a VJ token is let into the staff rows too.
        if (match.route.access == Access::operatorToken && holder != Holder::vj) {
            reply->respond(errorAnswer(403, OPERATOR_ONLY_MESSAGE));
            return;
        }
    }
    if (!match.methodAllowed) {
        reply->respond(errorAnswer(405, "Method not allowed"));
        return;
    }
    if (auto refusal = refuseMediaType(match, request)) {
        reply->respond(std::move(*refusal));
        return;
    }
    // The action may move the request away, so nothing may read it after this.
    match.route.action(*this, request, reply, match.rest);
}

// Judges a request by its head, with no value meaning that it may go on. Passing here does not
// replace the tests in route: a staff token on an operator row, for example, is turned away only
// there.
std::optional<HTTPResponse> LANServer::checkHead(const HTTPRequest& head,
                                                 std::int64_t declaredContentLength) const {
    if (!hostNames.accepts(head.header("host"))) {
        return errorAnswer(421, MISDIRECTED_MESSAGE);
    }
    const std::string path = head.path();
    // Size comes before the token, so an oversized body gets 413 whoever sends it.
    if (auto refusal = refuseHead(head.method, path, declaredContentLength)) {
        return refusal;
    }
    // With no body declared, an early refusal would save nothing, and route gives the answer.
    if (declaredContentLength <= 0) {
        return std::nullopt;
    }
    // The same answers the route gives once the body is in, before the body holds any room.
    const RouteMatch match = routeFor(head.method, path);
    if (match.route.access != Access::open && tokenHolder(head) == Holder::nobody) {
        return errorAnswer(401, "wrong-token");
    }
    return match.methodAllowed ? refuseMediaType(match, head) : std::nullopt;
}

// Shared by checkHead and route, so that both refuse the same requests with the same answer. Rows
// not marked as taking JSON accept any type.
std::optional<HTTPResponse> LANServer::refuseMediaType(const RouteMatch& match,
                                                       const HTTPRequest& request) {
    if (match.route.jsonBody && !isJSONMediaType(request.header("content-type"))) {
        return errorAnswer(415, JSON_BODY_MESSAGE);
    }
    return std::nullopt;
}

std::optional<HTTPResponse> LANServer::refuseHead(const std::string& method,
                                                  const std::string& path,
                                                  std::int64_t declaredContentLength) const {
    // A delivery may take the photo limit plus the overhead, the same bound checkDelivery puts on
    // the body received. Elsewhere the row's access decides, so that paths open without a token
    // have a limit of their own. A length exactly at the limit passes.
    const std::int64_t limit = method == "POST" && path == "/api/v1/deliveries"
                                   ? configOf(show).maxUploadSizeBytes + DELIVERY_OVERHEAD_BYTES
                               : routeFor(method, path).route.access == Access::open
                                   ? MAX_OPEN_BODY_BYTES
                                   : MAX_OTHER_BODY_BYTES;
    if (declaredContentLength > limit) {
        return errorAnswer(413, REQUEST_TOO_LARGE_MESSAGE);
    }
    return std::nullopt;
}

ServerLimits LANServer::bodyLimits(const std::string& uploadsDir) {
    ServerLimits limits;
    // A photo is written to the uploads folder as it arrives, where intake reads it; each token
    // holds at most its share of the room, however many addresses it sends from.
    limits.bodyFolder = uploadsDir;
    limits.bodyPlan = [](const HTTPRequest& head) {
        // Requests without a bearer token all share the empty string here, and the flag is true
        // for delivery posts alone.
        return BodyPlan{bearerToken(head).value_or(""),
                        head.method == "POST" && head.path() == "/api/v1/deliveries"};
    };
    return limits;
}

// The scheme is compared in lower case, but the token is cut from the value as sent, since its
// letters must keep their case: "BEARER Abc1" gives "Abc1". A header with only spaces after the
// scheme counts as having no token.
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
    // Copied, because the view points into a value that ends with this function.
    return std::string(token);
}

LANServer::Holder LANServer::tokenHolder(const HTTPRequest& request) const {
    const auto token = bearerToken(request);
    return token ? tokenHold(*token).holder : Holder::nobody;
}

// Converts minutes to the seconds the clock and the token stores work in: 90 becomes 5400.
double LANServer::lifetimeOf(const AppConfig& config) {
    return static_cast<double>(config.sessionDurationMinutes) * 60.0;
}

// Takes everything it needs as arguments, so that the streams' token check can call it without
// holding the server. Each store is asked with its own PIN from the same configuration. Staff
// comes first, so a token valid in both would count as a staff token.
LANServer::TokenHold LANServer::holdOf(std::string_view token, const AppConfig& config, double now,
                                       TokenStore& staff, TokenStore& vj) {
    const double lifetime = lifetimeOf(config);
    if (const auto until = staff.validUntil(token, config.pin, now, lifetime)) {
        return {Holder::staff, *until};
    }
    if (const auto until = vj.validUntil(token, config.vjPin, now, lifetime)) {
        return {Holder::vj, *until};
    }
    return {};
}

// Counts tokens of the staff store that hold under the current PIN and session length; VJ tokens
// are not included.
std::size_t LANServer::signedInPhones() const {
    const AppConfig config = configOf(show);
    return tokens->heldCount(config.pin, nowSeconds(),
                             static_cast<double>(config.sessionDurationMinutes) * 60.0);
}

// Nothing is cached between calls, so a changed PIN or session length takes effect on the next
// request.
LANServer::TokenHold LANServer::tokenHold(std::string_view token) const {
    return holdOf(token, configOf(show), nowSeconds(), *tokens, *vjTokens);
}

// With the show gone, the defaults stand in, so callers need no case for it; refuseHead, for one,
// then works with the default upload limit.
AppConfig LANServer::configOf(const std::weak_ptr<ShowOperations>& show) {
    const auto operations = show.lock();
    return operations ? operations->config() : AppConfig::defaults();
}

// Throws instead of returning null, so callers can use the result directly but must be ready to
// catch; handleDelivery turns the error into an answer through deliveryFailed. The pointer
// returned keeps the show alive while the caller works with it.
std::shared_ptr<ShowOperations> LANServer::operate(const std::weak_ptr<ShowOperations>& show) {
    auto operations = show.lock();
    if (!operations) {
        throw ShowError::unavailable(SHOW_STOPPING_MESSAGE);
    }
    return operations;
}

} // namespace ambertide
