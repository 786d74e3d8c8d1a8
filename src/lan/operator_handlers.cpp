// The VJ's side of the LAN: the VJ PIN login, and how the operator's actions on the queue are
// run and answered with the show's own statuses and messages.
#include "core/errors.hpp"
#include "lan/error_texts.hpp"
#include "lan/lan_server.hpp"
#include "lan/wire_json.hpp"

namespace ambertide {

namespace {

// What an operator action answers when it failed: the failure's status and its own text.
HTTPResponse actionFailed(const std::exception_ptr& error) {
    return failureAnswer(statusCode(error), error);
}

constexpr const char* AUTOPLAY_BODY_MESSAGE =
    "Send {\"on\": true or false, \"hold\": true or false}";

// A flag of a JSON body: absent leaves it unset; anything but true or false is refused.
bool readFlag(const nlohmann::json& body, const char* key, std::optional<bool>& value) {
    const auto found = body.find(key);
    if (found == body.end()) {
        return true;
    }
    if (!found->is_boolean()) {
        return false;
    }
    value = found->get<bool>();
    return true;
}

} // namespace

void LANServer::handleOperatorAuth(const HTTPRequest& request,
                                   const std::shared_ptr<HTTPReply>& reply) {
    const AppConfig config = configOf(show);
    handlePinLogin(request, reply, vjPinLimiter, *vjTokens, config.vjPin, lifetimeOf(config));
}

void LANServer::answerAction(const std::shared_ptr<HTTPReply>& reply,
                             std::function<nlohmann::json(ShowOperations&)> action) {
    work.launch([weak = show, action = std::move(action), reply] {
        try {
            reply->respond(HTTPResponse::json(200, action(*operate(weak))));
        } catch (...) {
            reply->respond(actionFailed(std::current_exception()));
        }
    });
}

void LANServer::handleAutoplay(const HTTPRequest& request,
                               const std::shared_ptr<HTTPReply>& reply) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    std::optional<bool> on;
    std::optional<bool> hold;
    if (!body.is_object() || !readFlag(body, "on", on) || !readFlag(body, "hold", hold)) {
        reply->respond(errorAnswer(400, AUTOPLAY_BODY_MESSAGE));
        return;
    }
    answerAction(reply, [on, hold](ShowOperations& operations) {
        return autoplayJSON(operations.setAutoplay(on, hold));
    });
}

void LANServer::answerItem(const std::shared_ptr<HTTPReply>& reply,
                           std::function<QueueItem(ShowOperations&)> action) {
    answerAction(reply, [action = std::move(action)](ShowOperations& operations) {
        return itemJSON(action(operations), photosOf(operations));
    });
}

} // namespace ambertide
