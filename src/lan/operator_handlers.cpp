// The VJ's routes: the VJ PIN login and the operator's actions on the queue, each answered with
// the coordinator's own statuses and messages.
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

void LANServer::handleOperatorItem(const std::string& method,
                                   const std::shared_ptr<HTTPReply>& reply, std::string_view rest) {
    // "{id}" takes DELETE; "{id}/send" and "{id}/cancel" take POST.
    const std::size_t slash = rest.find('/');
    const std::string id(rest.substr(0, slash));
    const std::string_view verb = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
    std::function<QueueItem(const std::string&)> action;
    std::string_view allowed;
    if (verb.empty()) {
        action = operatorActions.remove;
        allowed = "DELETE";
    } else if (verb == "send") {
        action = operatorActions.send;
        allowed = "POST";
    } else if (verb == "cancel") {
        action = operatorActions.cancel;
        allowed = "POST";
    }
    if (id.empty() || allowed.empty()) {
        reply->respond(errorAnswer(404, "Not found"));
        return;
    }
    if (method != allowed) {
        reply->respond(errorAnswer(405, "Method not allowed"));
        return;
    }
    // A send waits for the item's cards and for Resolume: never on the handler queue.
    work.launch([action = std::move(action), id, reply] {
        try {
            if (!action) {
                throw ShowError::unavailable(SHOW_STOPPING_MESSAGE);
            }
            reply->respond(HTTPResponse::json(200, action(id).json()));
        } catch (...) {
            reply->respond(actionFailed(std::current_exception()));
        }
    });
}

void LANServer::handleOperatorClear(const std::shared_ptr<HTTPReply>& reply) {
    work.launch([clear = operatorActions.clear, reply] {
        try {
            if (!clear) {
                throw ShowError::unavailable(SHOW_STOPPING_MESSAGE);
            }
            clear();
            reply->respond(HTTPResponse::json(200, nlohmann::json::object()));
        } catch (...) {
            reply->respond(actionFailed(std::current_exception()));
        }
    });
}

} // namespace ambertide
