/*
 * Sends HTTP requests to Resolume's REST API and turns the answers into records. Each operation
 * builds a path and goes through request, which asks for the current target, runs the transfer
 * under the calling task's stop token, and turns a failed transfer or a status outside 200–299
 * into an exception. Bodies then pass through parseAnswer and a decoder, are handed on raw, or are
 * ignored where only success matters.
 */
#include "resolume/resolume_rest_client.hpp"

#include "core/concurrency.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "resolume/curl_session.hpp"
#include "resolume/file_url.hpp"
#include "resolume/resolume_wire.hpp"

#include <cmath>

namespace ambertide {

namespace {

using nlohmann::json;

constexpr int ACTIVE_CLIP_TIMEOUT_MS = 1500;
constexpr int OPEN_TIMEOUT_MS = 5000;
constexpr int CONNECT_TIMEOUT_MS = 1500;
constexpr int SET_LAYER_TIMEOUT_MS = 1500;
constexpr int THUMBNAIL_TIMEOUT_MS = 3000;
constexpr std::size_t EXCERPT_CHARACTERS = 200;

// The first characters of a body that is valid UTF-8; nothing for any other body.
std::string excerpt(std::string_view body, std::size_t characters) {
    // `cut` is the byte just after the last character kept, so a character is never split. The
    // loop still decodes the rest of the body, because an invalid byte after the cut must also
    // give an empty result. With a limit of 200 and 250 two-byte characters, `cut` stops at 400
    // while `i` runs to 500.
    std::size_t cut = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < body.size();) {
        char32_t c = 0;
        auto length = decodeUTF8At(body, i, c);
        if (length == 0) {
            return {};
        }
        if (count++ < characters) {
            cut = i + length;
        }
        i += length;
    }
    return std::string(body.substr(0, cut));
}

// Recurses through objects and arrays to find values that dump() would write without an error but
// not faithfully: NaN and infinity, for instance, come out as null. {"a": [1, infinity]} fails at
// the array's second element, which fails the whole patch.
bool representable(const json& value) {
    switch (value.type()) {
    case json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case json::value_t::object:
    case json::value_t::array:
        for (const auto& item : value) {
            if (!representable(item)) {
                return false;
            }
        }
        return true;
    case json::value_t::discarded:
    case json::value_t::binary:
        return false;
    default:
        return true;
    }
}

std::string layerPath(int layer) {
    return "/composition/layers/" + std::to_string(layer);
}

std::string clipPath(int layer, int clip) {
    return layerPath(layer) + "/clips/" + std::to_string(clip);
}

// T appears only in the return type, so callers must name it. Errors with another status are
// rethrown unchanged, including the status 0 that request uses for an invalid URL; other exception
// types are not caught.
template <typename T, typename Read> std::optional<T> emptyOn404(Read read) {
    try {
        return read();
    } catch (const ResolumeHttpError& error) {
        if (error.status() == 404) {
            return std::nullopt;
        }
        throw;
    }
}

} // namespace

ResolumeRestClient::ResolumeRestClient(Target target)
    : targetSource(std::move(target)), session(std::make_unique<detail::CurlSession>()) {}

// Defined here because the header only forward-declares CurlSession, and unique_ptr needs the
// complete type to delete it.
ResolumeRestClient::~ResolumeRestClient() = default;

std::string ResolumeRestClient::url(const std::string& path) const {
    auto target = targetSource();
    return "http://" + target.host + ":" + std::to_string(target.port) + "/api/v1" + path;
}

ResolumeResponse ResolumeRestClient::request(const std::string& method, const std::string& path,
                                             const std::optional<std::string>& body,
                                             const std::optional<std::string>& contentType,
                                             int timeoutMs) {
    // Built once, so the target callback runs once per request and the error messages name the
    // same address the request used, even if the target changes meanwhile.
    auto base = url("");
    auto full = base + path;
    if (!detail::CurlSession::parsesAsUrl(full)) {
        throw ResolumeHttpError("Invalid Resolume URL: " + full, 0);
    }
    detail::HttpResult result;
    try {
        // A handle that cannot be made for want of descriptors is this computer's shortage.
        result = session->perform({method, full, body, contentType, timeoutMs}, currentStopToken());
    } catch (...) {
        rethrowNamingShortage();
    }
    switch (result.outcome) {
    case detail::HttpResult::Outcome::Timeout:
        throw ResolumeUnreachableError::timeout(base, detail::requestTimeoutMs(timeoutMs));
    case detail::HttpResult::Outcome::Failed:
        if (outOfFileHandles()) {
            // No socket to be had: Resolume itself may be fine.
            throw FileHandleShortage();
        }
        throw ResolumeUnreachableError::unreachable(base);
    case detail::HttpResult::Outcome::Response:
        break;
    }
    // A 3xx status that gets this far is a failure too. Trimming removes the space left when the
    // excerpt is empty: a 500 without a body gives "Resolume GET /product failed: 500".
    if (result.status < 200 || result.status > 299) {
        auto status = static_cast<int>(result.status);
        throw ResolumeHttpError(trimWhitespace("Resolume " + method + " " + path +
                                               " failed: " + std::to_string(status) + " " +
                                               excerpt(result.body, EXCERPT_CHARACTERS)),
                                status);
    }
    return {std::move(result.body), std::move(result.contentType)};
}

ResolumeProduct ResolumeRestClient::getProduct(int timeoutMs) {
    return decodeProduct(parseAnswer(request("GET", "/product", {}, {}, timeoutMs).body));
}

std::optional<LayerInfo> ResolumeRestClient::getLayer(int layer, int timeoutMs) {
    return emptyOn404<LayerInfo>([&] {
        return decodeLayer(parseAnswer(request("GET", layerPath(layer), {}, {}, timeoutMs).body));
    });
}

std::optional<ClipInfo> ResolumeRestClient::getClip(int layer, int clip, int timeoutMs) {
    return emptyOn404<ClipInfo>([&] {
        // The qualifier selects the decoder from resolume_wire; a plain mapClip would find the
        // static member first.
        return ambertide::mapClip(
            parseAnswer(request("GET", clipPath(layer, clip), {}, {}, timeoutMs).body));
    });
}

std::optional<ClipInfo> ResolumeRestClient::getActiveClip(int layer) {
    return emptyOn404<ClipInfo>([&]() -> std::optional<ClipInfo> {
        // Fetched outside the inner try, so only an undecodable answer counts as no clip there.
        // HTTP errors go to emptyOn404, and timeouts still reach the caller.
        auto body =
            request("GET", layerPath(layer) + "/clips/active", {}, {}, ACTIVE_CLIP_TIMEOUT_MS).body;
        try {
            return ambertide::mapClip(parseAnswer(body));
        } catch (const ResolumeDecodeError&) {
            return std::nullopt;
        }
    });
}

void ResolumeRestClient::openFile(int layer, int clip, const std::string& filePath) {
    request("POST", clipPath(layer, clip) + "/open", toFileUrl(filePath), "text/plain",
            OPEN_TIMEOUT_MS);
}

void ResolumeRestClient::connectClip(int layer, int clip) {
    request("POST", clipPath(layer, clip) + "/connect", {}, {}, CONNECT_TIMEOUT_MS);
}

void ResolumeRestClient::setLayer(int layer, const json& patch) {
    std::string body;
    if (!patch.is_object() || !representable(patch)) {
        throw ShowError::badRequest("Invalid layer patch");
    }
    // Strings are not examined by representable; dump() throws on one that is not valid UTF-8, and
    // that becomes the same bad request before anything is sent.
    try {
        body = patch.dump();
    } catch (const json::exception&) {
        throw ShowError::badRequest("Invalid layer patch");
    }
    request("PUT", layerPath(layer), body, "application/json", SET_LAYER_TIMEOUT_MS);
}

ClipThumbnail ResolumeRestClient::getClipThumbnail(std::int64_t clipId) {
    auto response =
        request("GET", "/composition/clips/by-id/" + std::to_string(clipId) + "/thumbnail", {}, {},
                THUMBNAIL_TIMEOUT_MS);
    // A 404 is not turned into an empty result here; it leaves as ResolumeHttpError.
    return {std::move(response.body), response.contentType.value_or("image/png")};
}

ClipInfo ResolumeRestClient::mapClip(const json& clip) {
    // Without the qualifier this would call itself without end.
    return ambertide::mapClip(clip);
}

} // namespace ambertide
