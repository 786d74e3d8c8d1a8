// The VJ's actions on what is on the wall: a send that may take the place of the live message,
// and more time for the live one. Their bodies are read here, before any work is launched.

#include "core/errors.hpp"
#include "lan/lan_server.hpp"
#include "lan/surface_choice.hpp"
#include "lan/wire_json.hpp"

#include <nlohmann/json.hpp>

namespace ambertide {

namespace {

// The body as a JSON object; an empty body is an empty object.
std::optional<nlohmann::json> bodyObject(const std::string& body) {
    if (body.empty()) {
        return nlohmann::json::object();
    }
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

void LANServer::handleSend(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
                           const std::string& id) {
    const auto body = bodyObject(request.body);
    const auto replace = body ? body->find("replace") : nlohmann::json::const_iterator();
    if (!body) {
        reply->respond(errorAnswer(400, "Invalid send payload"));
        return;
    }
    if (replace != body->end() && !replace->is_boolean()) {
        reply->respond(errorAnswer(400, "replace must be true or false"));
        return;
    }
    const bool replacing = replace != body->end() && replace->get<bool>();
    answerItem(reply, [id, replacing, text = request.body](ShowOperations& operations) {
        const SurfaceSet surfaces = sendSurfacesOf(text);
        // a send or a retry
        return replacing ? operations.replaceLive(id, surfaces).first
                         : operations.sendMessage(id, surfaces).first;
    });
}

void LANServer::answerShown(const std::shared_ptr<HTTPReply>& reply) {
    answerAction(reply, [](ShowOperations& operations) {
        nlohmann::json items = nlohmann::json::array();
        const auto photos = photosOf(operations);
        for (const QueueItem& item : operations.shownItems()) {
            items.push_back(itemJSON(item, photos));
        }
        return nlohmann::json{{"items", std::move(items)}};
    });
}

void LANServer::handleExtend(const HTTPRequest& request, const std::shared_ptr<HTTPReply>& reply,
                             const std::string& id) {
    const auto body = bodyObject(request.body);
    const auto seconds = body ? body->find("seconds") : nlohmann::json::const_iterator();
    // The range is the show's to check; only a number that is no whole number is refused here.
    if (!body || seconds == body->end() || !seconds->is_number_integer()) {
        reply->respond(errorAnswer(400, EXTEND_SECONDS_RULE));
        return;
    }
    answerItem(reply, [id, added = seconds->get<std::int64_t>()](ShowOperations& operations) {
        return operations.extendLive(id, added);
    });
}

} // namespace ambertide
