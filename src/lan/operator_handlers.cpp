// The VJ's side of the LAN: the VJ PIN login, and how the operator's actions on the queue are
// run and answered with the show's own statuses and messages.
#include "core/errors.hpp"
#include "lan/lan_server.hpp"

namespace ambertide {

namespace {

// What an operator action answers when it failed: the failure's status and its own text.
HTTPResponse actionFailed(const std::exception_ptr& error) {
    return errorAnswer(statusCode(error), describe(error));
}

} // namespace

void LANServer::handleOperatorAuth(const HTTPRequest& request,
                                   const std::shared_ptr<HTTPReply>& reply) {
    handlePinLogin(request, reply, vjPinLimiter, *vjTokens, state->config().vjPin);
}

void LANServer::answerAction(const std::shared_ptr<HTTPReply>& reply,
                             std::function<nlohmann::json()> action) {
    work.launch([action = std::move(action), reply] {
        try {
            reply->respond(HTTPResponse::json(200, action()));
        } catch (const std::bad_function_call&) {
            // Absent actions answer as a show that is shutting down.
            reply->respond(errorAnswer(503, SHOW_STOPPING_MESSAGE));
        } catch (...) {
            reply->respond(actionFailed(std::current_exception()));
        }
    });
}

} // namespace ambertide
