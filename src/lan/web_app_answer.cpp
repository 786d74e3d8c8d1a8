#include "lan/web_app_answer.hpp"

#include "lan/delivery.hpp"
#include "web/web_assets.hpp"

namespace ambertide {

HTTPResponse webAppAnswer(std::string_view path) {
    const WebAsset* asset = findWebAsset(path);
    if (asset == nullptr) {
        return errorAnswer(404, "Not found");
    }
    HTTPResponse response;
    // no-cache: a phone asks again each time, so a new build's app reaches it at once.
    response.headers = {{"Content-Type", std::string(asset->contentType)},
                        {"Content-Security-Policy", std::string(WEB_CONTENT_SECURITY_POLICY)},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Referrer-Policy", "no-referrer"},
                        {"Cache-Control", "no-cache"}};
    response.body = std::string(asset->bytes);
    return response;
}

} // namespace ambertide
