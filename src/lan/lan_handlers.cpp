// The handlers behind the LAN routes: PIN login, deliveries, the event stream and asset files.
#include "core/json_text.hpp"
#include "lan/asset_paths.hpp"
#include "lan/lan_server.hpp"
#include "lan/wire_json.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace ambertide {

namespace {

bool isFourDigits(std::string_view pin) {
    return pin.size() == 4 &&
           std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The PIN of a {"pin": "NNNN"} login body.
std::optional<std::string> pinOf(const std::string& body) {
    const nlohmann::json payload = nlohmann::json::parse(body, nullptr, false);
    if (!payload.is_object()) {
        return std::nullopt;
    }
    const auto found = payload.find("pin");
    if (found == payload.end() || !found->is_string()) {
        return std::nullopt;
    }
    std::string pin = found->get<std::string>();
    if (!isFourDigits(pin)) {
        return std::nullopt;
    }
    return pin;
}

} // namespace

void LANServer::handleAuth(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply) {
    const AppConfig config = configOf(show);
    handlePinLogin(request, reply, pinLimiter, *tokens, config.pin, lifetimeOf(config));
}

void LANServer::handlePinLogin(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
                               AttemptLimiter& limiter, TokenStore& issued, const std::string& pin,
                               double lifetimeSeconds) {
    const std::string& client = request.remoteAddressDescription;
    if (const std::int64_t wait = limiter.retryAfterSeconds(client); wait >= 1) {
        const std::string seconds = std::to_string(wait);
        reply->respond(errorAnswer(429, "Too many wrong PINs. Try again in " + seconds + " s.",
                                   {{"Retry-After", seconds}}));
        return;
    }
    const auto typed = pinOf(request.body);
    if (!typed) {
        reply->respond(errorAnswer(400, "Invalid PIN payload"));
        return;
    }
    // A stored PIN that is empty or malformed matches nothing.
    if (!isFourDigits(pin) || !constantTimeEquals(*typed, pin)) {
        // The phone tells its user how many tries are left before the lockout.
        const std::int64_t triesLeft = limiter.recordFailure(client);
        reply->respond(HTTPResponse::json(401, {{"error", "wrong-pin"}, {"triesLeft", triesLeft}}));
        return;
    }
    limiter.reset(client);
    reply->respond(
        HTTPResponse::json(200, {{"token", issued.issue(pin, nowSeconds(), lifetimeSeconds)}}));
}

void LANServer::handleDelivery(HTTPRequest request, const std::shared_ptr<HTTPReply>& reply) {
    // Parsing a large upload and storing its photo both take a while: neither may hold up the
    // handler queue that other phones' logins and card fetches share.
    work.launch(
        [config = configOf(show), request = std::move(request), reply, weak = show]() mutable {
            try {
                auto checked = checkDelivery(request, config);
                // A body in a file holds the photo until the show has read it; one in memory
                // goes now.
                auto bodyFile = std::move(request.bodyFile);
                request = {};
                if (auto* refusal = std::get_if<HTTPResponse>(&checked)) {
                    bodyFile.reset();
                    reply->respond(std::move(*refusal));
                    return;
                }
                // A large photo waits for intake on disk, not in memory.
                auto& delivery = std::get<DeliveryRequest>(checked);
                spillPhoto(delivery, config.uploadsDir);
                const DeliveryResult result = operate(weak)->deliver(delivery);
                bodyFile.reset(); // gone before the phone hears of the delivery
                reply->respond(deliveryAccepted(result));
            } catch (...) {
                reply->respond(deliveryFailed(std::current_exception()));
            }
        });
}

void LANServer::startEventsStream(const HTTPRequest& request,
                                  const std::shared_ptr<HTTPReply>& reply) {
    const auto operations = show.lock();
    if (!operations) {
        reply->respond(errorAnswer(503, SHOW_STOPPING_MESSAGE));
        return;
    }
    // The route let the token in; the stream keeps it only while it is still let in. It ends at
    // the first event after the token expired or its PIN changed, before that event is sent.
    const std::string token = bearerToken(request).value_or("");
    const double validUntil = tokenHold(token).validUntil;
    const std::shared_ptr<SSEConnection> sse = reply->startStream("text/event-stream");
    const auto stream = streams->open(sse, token, validUntil);
    // Registered before anything is written, so that a stream closed at any moment, even while
    // it is being primed, is let go.
    sse->addCloseHandler(
        [weakStreams = std::weak_ptr(streams), weakStream = std::weak_ptr(stream)] {
            const auto all = weakStreams.lock();
            const auto closed = weakStream.lock();
            if (all && closed) {
                all->close(*closed);
            }
        });
    const ShowSnapshot current = operations->snapshot();
    const PhotoLookup photos = photosOf(*operations);
    sse->send("queue:full_state",
              encodeJSON(fullStateJSON({current.items, current.activeItemId}, photos)));
    sse->send("server:status", encodeJSON(statusJSON(current.status)));
    sse->send("config:updated", encodeJSON(current.config.publicJSON()));
    EventStreams::release(*stream);
}

void LANServer::serveAssetFile(const std::shared_ptr<HTTPReply>& reply,
                               const std::string& directory, std::string_view file) const {
    if (!isSafeAssetName(file)) {
        reply->respond(errorAnswer(404, "Not found"));
        return;
    }
    std::shared_ptr<const BodyFile> body;
    try {
        body = BodyFile::open(directory + "/" + std::string(file));
    } catch (const std::exception&) {
        reply->respond(errorAnswer(404, "Not found"));
        return;
    }
    HTTPResponse response;
    response.headers = {{"Content-Type", mimeType(file)}};
    response.file = std::move(body);
    reply->respond(std::move(response));
}

void LANServer::handleClipThumbnail(const std::shared_ptr<HTTPReply>& reply,
                                    std::string_view path) {
    const auto clipId = clipIdFromPath(path);
    if (!clipId) {
        reply->respond(errorAnswer(400, "Bad clip id"));
        return;
    }
    // Resolume may be slow or away; the lookup waits on the lookups' own threads.
    const std::string lookup = std::to_string(++thumbnailRequests);
    thumbnailLookups.submit(lookup, [weak = show, reply, id = *clipId] {
        std::optional<std::pair<std::string, std::string>> thumbnail;
        try {
            const auto operations = weak.lock();
            thumbnail = operations ? operations->clipThumbnail(id) : std::nullopt;
        } catch (...) {
            // Any failure to fetch it is answered as no thumbnail.
        }
        if (!thumbnail) {
            reply->respond(errorAnswer(404, "Thumbnail unavailable"));
            return;
        }
        HTTPResponse response;
        response.headers = {{"Content-Type", thumbnail->second},
                            {"Cache-Control", "private, max-age=10"}};
        response.body = std::move(thumbnail->first);
        reply->respond(std::move(response));
    });
}

} // namespace ambertide
