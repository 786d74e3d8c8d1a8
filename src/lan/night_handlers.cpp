// The night's messages on the LAN: the templates a phone offers, and the VJ's export of the
// whole night as one ZIP.
#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/paths.hpp"
#include "lan/lan_server.hpp"
#include "lan/wire_json.hpp"

#include <filesystem>

namespace ambertide {

namespace {

// An export is written beside the show's cards, never in a shared temporary folder.
std::filesystem::path exportsFolder(const StorageDirectories& storage) {
    return std::filesystem::path(storage.cards).parent_path() / "exports";
}

} // namespace

void LANServer::handleTemplates(const std::shared_ptr<HTTPReply>& reply) const {
    try {
        reply->respond(HTTPResponse::json(200, templatesJSON(operate(show)->templates())));
    } catch (...) {
        const auto error = std::current_exception();
        reply->respond(errorAnswer(statusCode(error), describe(error)));
    }
}

void LANServer::handleExport(const std::shared_ptr<HTTPReply>& reply) {
    work.launch([weak = show, reply, folder = exportsFolder(storage)] {
        const std::filesystem::path zip = folder / ("export-" + newUUID() + ".zip");
        try {
            std::filesystem::create_directories(folder);
            operate(weak)->exportNight(zip.string(), nullptr);
            HTTPResponse response;
            response.headers = {
                {"Content-Type", "application/zip"},
                {"Content-Disposition", "attachment; filename=\"" + nightExportName() + "\""}};
            response.file = BodyFile::open(zip.string());
            // The open file stays readable until it is sent; nothing is left behind.
            std::filesystem::remove(zip);
            reply->respond(std::move(response));
        } catch (...) {
            std::error_code ignored;
            std::filesystem::remove(zip, ignored);
            reply->respond(errorAnswer(500, "Could not write the export. Try again, or export "
                                            "from the desk."));
        }
    });
}

} // namespace ambertide
