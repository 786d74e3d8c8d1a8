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

void LANServer::answerItem(const std::shared_ptr<HTTPReply>& reply,
                           std::function<QueueItem(ShowOperations&)> action) {
    answerAction(reply, [action = std::move(action)](ShowOperations& operations) {
        return itemJSON(action(operations), photosOf(operations));
    });
}

} // namespace ambertide
