#pragma once
// The only component that talks to Resolume Arena: its REST webserver under /api/v1.
// Threading: one shared instance; every operation blocks its calling thread and may run on any
// number of threads at once. A request ends early, as unreachable, when the calling task's stop
// token is triggered. The target callback is called on the requesting thread for every request.

#include "resolume/resolume_records.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ambertide {

namespace detail {
class CurlSession;
}

struct ResolumeTarget {
    std::string host;
    int port = 8080;
};

struct ResolumeResponse {
    std::string body;
    std::optional<std::string> contentType;
};

class ResolumeRestClient {
public:
    using Target = std::function<ResolumeTarget()>;

    explicit ResolumeRestClient(Target target);
    ~ResolumeRestClient();

    ResolumeProduct getProduct(int timeoutMs);
    // Empty when Resolume answers 404.
    std::optional<LayerInfo> getLayer(int layer, int timeoutMs);
    std::optional<ClipInfo> getClip(int layer, int clip, int timeoutMs);
    // Empty on 404 or when the answer is not a clip.
    std::optional<ClipInfo> getActiveClip(int layer);
    void openFile(int layer, int clip, const std::string& filePath);
    void connectClip(int layer, int clip);
    // Fails with ShowError::badRequest "Invalid layer patch", sending nothing, unless the patch
    // is a JSON object that serialises.
    void setLayer(int layer, const nlohmann::json& patch);
    ClipThumbnail getClipThumbnail(std::int64_t clipId);

    ResolumeResponse request(const std::string& method, const std::string& path,
                             const std::optional<std::string>& body,
                             const std::optional<std::string>& contentType, int timeoutMs);
    std::string url(const std::string& path) const;
    // Where requests go right now.
    ResolumeTarget target() const { return targetSource(); }

    static ClipInfo mapClip(const nlohmann::json& clip);

private:
    Target targetSource;
    std::unique_ptr<detail::CurlSession> session;
};

} // namespace ambertide
