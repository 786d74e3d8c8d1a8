#pragma once
// LANServer: the LAN API of the show. Phones log in with the staff PIN, deliver messages with a
// photo, follow the queue as an event stream and fetch card images; the VJ logs in with the VJ
// PIN and runs the show. It also serves the browser app that does all of this.
// Owned through a shared_ptr (by the coordinator); every method is safe from any thread. Requests
// run on the HTTP server's handler queues, and work that may wait (a delivery, a VJ action, a clip
// thumbnail) on a thread of its own; the server core holds it weakly. It holds the show weakly in
// turn, as its ShowOperations: once the show is gone, its operations answer as a show shutting
// down and no PIN or token matches. The show's events reach it through one subscription, on the
// publishing thread, and are encoded once for all its streams.

#include "core/concurrency.hpp"
#include "core/work_pool.hpp"
#include "http/http_reply.hpp"
#include "http/http_server.hpp"
#include "lan/attempt_limiter.hpp"
#include "lan/delivery.hpp"
#include "lan/event_streams.hpp"
#include "lan/request_checks.hpp"
#include "lan/token_store.hpp"
#include "state/show_operations.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ambertide {

// Said to a staff token on the VJ's routes.
inline constexpr const char* OPERATOR_ONLY_MESSAGE =
    "Only the VJ can do this. Log in with the VJ PIN.";

class LANServer : public std::enable_shared_from_this<LANServer> {
public:
    // Wall clock in seconds since 1970.
    using Clock = std::function<double()>;

    static constexpr std::int64_t MAX_PIN_FAILURES = 5;
    static constexpr double PIN_LOCKOUT_MS = 60000;
    // The largest head-declared body of any request but a delivery.
    static constexpr std::int64_t MAX_OTHER_BODY_BYTES = 262144;
    // The largest body of a route open to anyone (a login): strangers hold no upload room.
    static constexpr std::int64_t MAX_OPEN_BODY_BYTES = 4096;

    // With `sessions`, the tokens handed out are kept there (hashed) across restarts.
    static std::shared_ptr<LANServer> create(std::weak_ptr<ShowOperations> show,
                                             StorageDirectories storage,
                                             Clock nowSeconds = systemSeconds,
                                             std::shared_ptr<SQLiteStore> sessions = nullptr);
    static double systemSeconds();

    LANServer(const LANServer&) = delete;
    LANServer& operator=(const LANServer&) = delete;
    ~LANServer();

    // Listens on the port (0: the system chooses), advertised by DNS-SD, and returns the bound
    // port; fails with the listener's error.
    std::uint16_t start(std::uint16_t port);
    // Closes the listener and every connection, event streams included.
    void stop();
    std::uint16_t port() const { return boundPort.load(); }
    // Phones whose staff token holds now.
    std::size_t signedInPhones() const;
    std::size_t openStreams() const { return streams->size(); }

    // The server core's handler and head check. Both refuse a request for another host first.
    // The check applies the size limit of `refuseHead`, then refuses a body for a route that
    // needs a token when the head carries none that holds, so nobody takes upload room in the
    // server without signing in, and a body of the wrong type for a route that takes JSON.
    void route(HTTPRequest request, const std::shared_ptr<HTTPReply>& reply);
    std::optional<HTTPResponse> checkHead(const HTTPRequest& head,
                                          std::int64_t declaredContentLength) const;
    std::optional<HTTPResponse> refuseHead(const std::string& method, const std::string& path,
                                           std::int64_t declaredContentLength) const;

    // The bearer token of the Authorization header, if any.
    static std::optional<std::string> bearerToken(const HTTPRequest& request);
    // The server's room for bodies: deliveries' photos in files of `uploadsDir`, shared by token.
    static ServerLimits bodyLimits(const std::string& uploadsDir);

private:
    struct Passkey {};

public:
    LANServer(Passkey, std::weak_ptr<ShowOperations> show, StorageDirectories storage,
              Clock nowSeconds, const std::shared_ptr<SQLiteStore>& sessions);

private:
    // Who may take a route: anyone, a client holding a staff or a VJ token, or only a VJ token.
    enum class Access { open, staffToken, operatorToken };
    enum class Holder { nobody, staff, vj };
    using Action = void (*)(LANServer& server, HTTPRequest& request,
                            const std::shared_ptr<HTTPReply>& reply, std::string_view rest);
    // In a route's path, one non-empty path segment: the item's id, handed on as `rest`.
    static constexpr std::string_view ID_SEGMENT = "{id}";
    struct Route {
        std::string_view method; // empty: any method
        std::string_view path;
        bool prefix; // `path` starts the request path; `rest` is what follows it
        Access access;
        Action action;
        // The path with another method answers 405, instead of going on to the rows below.
        bool otherMethodsRefused = false;
        // The body is JSON: another Content-Type answers 415.
        bool jsonBody = false;

        // What `rest` is for a request path this route's path fits.
        std::optional<std::string_view> fit(std::string_view requestPath) const;
    };
    struct RouteMatch {
        const Route& route;
        std::string_view rest;
        bool methodAllowed;
    };
    // Tried in order; the first route whose path fits and whose method matches (or that refuses
    // other methods) takes the request.
    static const std::vector<Route> ROUTES;
    static RouteMatch routeFor(std::string_view method, std::string_view path);
    static std::optional<HTTPResponse> refuseMediaType(const RouteMatch& match,
                                                       const HTTPRequest& request);

    // Who holds a token, and until when it is accepted (minus infinity for nobody).
    struct TokenHold {
        Holder holder = Holder::nobody;
        double validUntil = -std::numeric_limits<double>::infinity();
    };
    // How long a token is accepted after its login.
    static double lifetimeOf(const AppConfig& config);
    static TokenHold holdOf(std::string_view token, const AppConfig& config, double now,
                            TokenStore& staff, TokenStore& vj);
    TokenHold tokenHold(std::string_view token) const;
    Holder tokenHolder(const HTTPRequest& request) const;
    // The show's configuration; without a show, the defaults, whose empty PINs match nothing.
    static AppConfig configOf(const std::weak_ptr<ShowOperations>& show);
    // The show for an operation, which is refused as a show shutting down once it is gone.
    static std::shared_ptr<ShowOperations> operate(const std::weak_ptr<ShowOperations>& show);

    void handleAuth(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply);
    void handleOperatorAuth(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply);
    // A PIN login against `pin`, counted by `limiter`, answered with a token of `issued`.
    void handlePinLogin(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
                        AttemptLimiter& limiter, TokenStore& issued, const std::string& pin,
                        double lifetimeSeconds);
    // A VJ action, run off the handler queue since it may wait on Resolume or a render; answered
    // with what it returns, or with the show's own status and message when it failed.
    void answerAction(const std::shared_ptr<HTTPReply>& reply,
                      std::function<nlohmann::json(ShowOperations&)> action);
    // The same for an action on an item, answered with the item as the event stream shows it.
    void answerItem(const std::shared_ptr<HTTPReply>& reply,
                    std::function<QueueItem(ShowOperations&)> action);
    // A send; {"replace": true} clears what is live first.
    void handleSend(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
                    const std::string& id);
    // "Shown tonight": {"items": [...]}, as the event stream shows items.
    void answerShown(const std::shared_ptr<HTTPReply>& reply);
    // More time for the live item, {"seconds": N}.
    void handleExtend(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
                      const std::string& id);
    // {"on": bool, "hold": bool}, each optional: answered with the autoplay status.
    void handleAutoplay(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply);
    void handleDelivery(HTTPRequest request, const std::shared_ptr<HTTPReply>& reply);
    void startEventsStream(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply);
    void serveAssetFile(const std::shared_ptr<HTTPReply>& reply, const std::string& directory,
                        std::string_view file) const;
    void handleClipThumbnail(const std::shared_ptr<HTTPReply>& reply, std::string_view path);
    void handleTemplates(const std::shared_ptr<HTTPReply>& reply) const;
    // Writes the night's ZIP on a task of its own and answers with the file.
    void handleExport(const std::shared_ptr<HTTPReply>& reply);

    const std::weak_ptr<ShowOperations> show;
    const StorageDirectories storage;
    const Clock nowSeconds;
    const std::shared_ptr<TokenStore> tokens;
    const std::shared_ptr<TokenStore> vjTokens;
    AttemptLimiter pinLimiter;
    AttemptLimiter vjPinLimiter; // the VJ login's own count, by the staff login's rules
    const HostNames hostNames = HostNames::ofThisComputer();
    const std::shared_ptr<EventStreams> streams;
    // The one subscription to the show's events: it revokes tokens when a PIN changes and feeds
    // the streams.
    std::string subscription;

    std::atomic<std::uint16_t> boundPort{0};
    std::mutex httpLock;
    std::shared_ptr<NWHTTPServer> _http;

    // Clip-thumbnail lookups, which wait on Resolume, share a few threads however many phones
    // ask; each request is its own entry, so every one is answered.
    static constexpr std::size_t THUMBNAIL_THREADS = 8;
    std::atomic<std::uint64_t> thumbnailRequests{0};

    // Last, so that work still running ends before anything it uses goes.
    BackgroundTasks work;
    KeyedWorkPool thumbnailLookups{THUMBNAIL_THREADS};
};

} // namespace ambertide
