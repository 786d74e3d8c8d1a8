#pragma once
// The HTTP transport under the Resolume client: libcurl transfers that reuse idle connections
// and end promptly when the caller's stop token is triggered.
// Threading: perform may be called from any number of threads at once; each transfer runs on
// its caller's thread with a connection no other transfer uses meanwhile.

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ambertide::detail {

struct HttpRequest {
    std::string method;
    std::string url;
    std::optional<std::string> body;
    std::optional<std::string> contentType;
    long timeoutMs = 10000;
};

struct HttpResult {
    enum class Outcome { Response, Timeout, Failed };
    Outcome outcome = Outcome::Failed;
    long status = 0;
    std::string body;
    std::optional<std::string> contentType;
};

// The transfer timeout for a request's timeout: at least 50 ms, at most the session's 30 s.
long requestTimeoutMs(long timeoutMs);

class CurlSession {
public:
    CurlSession();
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    // Whether libcurl reads the text as a URL.
    static bool parsesAsUrl(const std::string& url);

    // Never throws for transport failures: they come back as Timeout or Failed. A stop request
    // ends the transfer at once as Failed.
    HttpResult perform(const HttpRequest& request, std::stop_token stop);

private:
    struct Connection;
    struct Shared;

    std::unique_ptr<Connection> acquire();
    void release(std::unique_ptr<Connection> connection);

    std::unique_ptr<Shared> shared;
    std::mutex poolLock;
    std::vector<std::unique_ptr<Connection>> _idle; // guarded by poolLock
};

} // namespace ambertide::detail
