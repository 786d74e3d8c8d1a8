/*
 * Runs HTTP requests through libcurl for many threads at once. A transfer takes an idle connection
 * from the pool or makes a new one, sets it up from scratch, drives it on the calling thread until
 * it finishes or is stopped, and puts it back. Connections in use belong to one transfer; the
 * pool, under its mutex, and the DNS cache, under libcurl's lock callbacks, are what threads
 * share. Transport failures become outcomes in the result, while failing to create a handle
 * throws.
 */
#include "resolume/curl_session.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <curl/curl.h>
#include <stdexcept>

namespace ambertide::detail {

namespace {

// Connections kept open between requests; more run at once when asked, and are closed after.
constexpr std::size_t MAX_IDLE_CONNECTIONS = 8;
// The session's limit for any one transfer.
constexpr long TRANSFER_LIMIT_MS = 30000;
constexpr long MIN_TIMEOUT_MS = 50;

void initCurlOnce() {
    static std::once_flag once;
    // A throw leaves the flag unset, so the next caller tries the initialisation again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

// Called once per received piece, so it appends. Returning any other count would make libcurl
// abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int abortWhenStopped(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// Owns the header lines for one transfer. libcurl keeps only the pointer, so the list must outlive
// the transfer.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& line) {
        auto* grown = curl_slist_append(list, line.c_str());
        // A failed append leaves the old list intact, still to be freed by the destructor.
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        list = grown;
    }
};

} // namespace

// 10 becomes 50 and 60000 becomes 30000, while 10000 stays. The floor also keeps out 0, which
// libcurl takes as no time limit.
long requestTimeoutMs(long timeoutMs) {
    return std::min(std::max(timeoutMs, MIN_TIMEOUT_MS), TRANSFER_LIMIT_MS);
}

// The DNS cache shared by every transfer, with one lock per kind of shared data.
struct CurlSession::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Shared() {
        share = curl_share_init();
        if (share == nullptr) {
            throw std::runtime_error("libcurl share could not be created");
        }
        // The callbacks get this pointer back, so the object must stay at one address while the
        // share lives.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~Shared() { curl_share_cleanup(share); }

    // The access kind is ignored: readers lock as exclusively as writers.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

// One easy handle in its own multi handle: the multi keeps the handle's connection open between
// transfers and can be woken from another thread to end a transfer.
struct CurlSession::Connection {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;

    Connection() : multi(curl_multi_init()), easy(curl_easy_init()) {
        if (multi == nullptr || easy == nullptr) {
            // The destructor does not run when a constructor throws, so whichever handle was made
            // is freed here.
            cleanup();
            throw std::runtime_error("libcurl handle could not be created");
        }
    }
    ~Connection() { cleanup(); }
    void cleanup() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
    }
};

CurlSession::CurlSession() {
    initCurlOnce();
    shared = std::make_unique<Shared>();
}

CurlSession::~CurlSession() {
    _idle.clear(); // connections before the share they use
}

// With no flags set, text without a scheme is refused. Text accepted here can still fail in
// perform, which allows only http.
bool CurlSession::parsesAsUrl(const std::string& url) {
    initCurlOnce();
    CURLU* handle = curl_url();
    if (handle == nullptr) {
        throw std::bad_alloc();
    }
    bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(handle);
    return ok;
}

std::unique_ptr<CurlSession::Connection> CurlSession::acquire() {
    {
        // The lock covers only the pool; new handles are created outside it, so that work holds up
        // no other thread. The connection released last is taken first.
        std::lock_guard lock(poolLock);
        if (!_idle.empty()) {
            auto connection = std::move(_idle.back());
            _idle.pop_back();
            return connection;
        }
    }
    return std::make_unique<Connection>();
}

void CurlSession::release(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(poolLock);
    // When the pool is full, the connection is destroyed with the parameter, which closes it.
    if (_idle.size() < MAX_IDLE_CONNECTIONS) {
        _idle.push_back(std::move(connection));
    }
}

HttpResult CurlSession::perform(const HttpRequest& request, std::stop_token stop) {
    HttpResult result;
    if (stop.stop_requested()) {
        return result;
    }
    auto connection = acquire();
    CURL* easy = connection->easy;
    // Clears every option left by the previous request but keeps live connections, so a reused
    // handle starts from defaults.
    curl_easy_reset(easy);

    std::atomic<bool> stopped{false};
    HeaderList headers;
    // A header with no value removes it: libcurl would otherwise announce larger bodies with
    // Expect: 100-continue and wait for the answer.
    headers.add("Expect:");
    if (request.contentType) {
        headers.add("Content-Type: " + *request.contentType);
    } else {
        headers.add("Content-Type:"); // libcurl would label a POST as a form
    }
    long timeout = requestTimeoutMs(request.timeoutMs);

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    // Keeps libcurl from using signals for timeouts, which do not work with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(easy, CURLOPT_PROXY, ""); // Arena is on this machine or the LAN
    curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // A redirect comes back as a Response with its 3xx status.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SHARE, shared->share);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &abortWhenStopped);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &stopped);
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        const std::string& body = request.body ? *request.body : std::string();
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The size must be set before the body is copied; otherwise libcurl would measure it up to
        // the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
        // Replaces only the method word, so a PUT, for example, still sends its body the way a
        // POST does.
        if (request.method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    }

    CURLcode code = CURLE_OK;
    {
        // If the stop came in since the first check, this runs at once and the loop below is
        // skipped. Its destructor waits for a running callback, so the wakeup cannot reach the
        // connection after its release.
        std::stop_callback onStop(stop, [&] {
            stopped = true;
            curl_multi_wakeup(connection->multi);
        });
        curl_multi_add_handle(connection->multi, easy);
        int running = 1;
        while (running > 0 && !stopped.load()) {
            if (curl_multi_perform(connection->multi, &running) != CURLM_OK) {
                break;
            }
            if (running > 0) {
                // Sleeps until there is traffic, a wakeup or one second has passed. A wakeup sent
                // just before the poll still ends it.
                curl_multi_poll(connection->multi, nullptr, 0, 1000, nullptr);
            }
        }
        // Stays in force when the loop ended without a finished transfer, by a stop or a multi
        // error, and so gives Failed.
        code = CURLE_ABORTED_BY_CALLBACK;
        int pending = 0;
        while (CURLMsg* message = curl_multi_info_read(connection->multi, &pending)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                code = message->data.result;
            }
        }
        curl_multi_remove_handle(connection->multi, easy);
    }

    if (code == CURLE_OK) {
        result.outcome = HttpResult::Outcome::Response;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
        // The text belongs to the easy handle, so it is copied before the handle goes back to the
        // pool.
        char* type = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
            result.contentType = type;
        }
    } else {
        result.outcome = code == CURLE_OPERATION_TIMEDOUT ? HttpResult::Outcome::Timeout
                                                          : HttpResult::Outcome::Failed;
        // Part of a body may have arrived before the failure.
        result.body.clear();
    }
    // The list is freed when this function returns, but the handle lives on in the pool.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    release(std::move(connection));
    return result;
}

} // namespace ambertide::detail
