#pragma once
// What the Resolume client reads from Arena, and the two ways a request to it fails.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ambertide {

struct ResolumeProduct {
    std::string name;
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t micro = 0;
    std::int64_t revision = 0;

    bool operator==(const ResolumeProduct&) const = default;
};

// One clip slot.
struct ClipInfo {
    std::int64_t id = 0;
    std::string name;
    std::string connected; // Resolume's connection state text
    std::optional<std::string> filePath;
    std::optional<double> position;

    bool operator==(const ClipInfo&) const = default;
};

// One layer as the show controller sees it.
struct LayerInfo {
    std::int64_t id = 0;
    std::string name;
    std::vector<ClipInfo> clips; // in Resolume's order
    std::optional<double> opacity;
    bool bypassed = false;
    std::optional<double> transitionSeconds;
    std::optional<std::string> autopilotTarget;

    bool operator==(const LayerInfo&) const = default;
};

// A clip thumbnail as Arena serves it.
struct ClipThumbnail {
    std::string body; // the image bytes
    std::string contentType;

    bool operator==(const ClipThumbnail&) const = default;
};

// Resolume answered with a status outside 200-299, or the URL could not be built (status 0).
class ResolumeHttpError : public std::runtime_error {
public:
    ResolumeHttpError(const std::string& message, int status)
        : std::runtime_error(message), httpStatus(status) {}
    int status() const { return httpStatus; }

private:
    int httpStatus;
};

// No answer from Resolume: it timed out, or the connection failed or was cancelled.
class ResolumeUnreachableError : public std::runtime_error {
public:
    enum class Kind { Timeout, Unreachable };

    // Arena is there but slow: it did not answer within `afterMs`.
    static ResolumeUnreachableError timeout(const std::string& baseUrl, long afterMs) {
        return {Kind::Timeout,
                "Resolume webserver is slow to answer (timed out after " + std::to_string(afterMs) +
                    " ms) (" + baseUrl + ")",
                baseUrl, afterMs};
    }
    static ResolumeUnreachableError unreachable(const std::string& baseUrl) {
        return {Kind::Unreachable, "Resolume webserver refused or unreachable (" + baseUrl + ")",
                baseUrl, 0};
    }

    Kind kind() const { return failureKind; }
    const std::string& baseUrl() const { return targetUrl; }
    // How long a timed-out request waited; 0 for the other kind.
    long timeoutMs() const { return waitedMs; }

private:
    ResolumeUnreachableError(Kind kind, const std::string& message, std::string baseUrl,
                             long afterMs)
        : std::runtime_error(message), failureKind(kind), targetUrl(std::move(baseUrl)),
          waitedMs(afterMs) {}
    Kind failureKind;
    std::string targetUrl;
    long waitedMs;
};

// Resolume answered, but not with the JSON shape expected.
class ResolumeDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ambertide
