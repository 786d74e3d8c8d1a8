/*
 * Serves a simulated Resolume Arena REST API over real HTTP. One handler takes each GET, POST,
 * PUT, DELETE or PATCH: address turns method and path into a route name, waitLatency counts the
 * request in flight and holds it back, dispatch applies faults or works on the composition, and
 * the handler then logs the result. Composition, faults and log share stateMutex, while
 * serverMutex guards starting and stopping; where both are held, serverMutex is taken first.
 * Changes to the composition are scheduled for a point in time and take effect when a later call
 * settles it, so code that reads it settles it first.
 */
#include "resolume-sim/resolume_sim.hpp"

#include "resolume-sim/sim_composition.hpp"
#include "resolume-sim/sim_png.hpp"
#include "resolume-sim/sim_urls.hpp"

#include <algorithm>
#include <charconv>
#include <httplib.h>
#include <stdexcept>
#include <sys/socket.h>

namespace ambertide {

namespace {

using detail::SimClock;
using nlohmann::json;

// cpp-httplib listens with a backlog of 5, so a burst of new connections would wait out SYN
// retries; a listening socket takes a longer backlog when listen is called again.
class SimServer : public httplib::Server {
public:
    // Needs a bound socket, so call it after binding and before the accept loop starts.
    void widenBacklog() { ::listen(svr_sock_, 64); }
};

// Has no trailing slash, so what remains of a matching path starts with one and splits into an
// empty first segment.
constexpr std::string_view API_PREFIX = "/api/v1";
// Keeps the ids of the default composition shown after a restart apart from the real ones.
constexpr std::int64_t WRONG_ID_OFFSET = 1'000'000'000;
constexpr const char* BAD_JSON =
    "The input JSON cannot be deserialized or contains incompatible data";

// What a request path addresses.
struct Address {
    // Stays "other" for whatever address does not recognise; layer, clip or clipId may be filled
    // in even then.
    std::string route = "other";
    int layer = 0;
    int clip = 0; // 0 with active = true for clips/active
    bool active = false;
    // 0 means the clip was not addressed by id, and dispatch goes by layer and clip instead.
    std::int64_t clipId = 0;
    std::optional<std::string> stamp; // thumbnail timestamp segment
    bool dummy = false;               // the shared dummy thumbnail
};

// Keeps empty segments: "/composition/layers/2" gives "", "composition", "layers", "2", and a
// trailing slash adds one more "". The loop runs while start <= size so that this last empty piece
// is produced; an empty path gives a single empty segment.
std::vector<std::string> splitSegments(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A 1-based index or id in decimal; 0 when the text is not one.
template <typename T> T number(const std::string& text) {
    T value = 0;
    // from_chars stops at the first character that is not a digit, so the end check is what
    // rejects "12a". A value too large for T sets error, and "0" or "-3" fails the value < 1 test.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) {
        return 0;
    }
    return value;
}

// Picks the route name and the numbers in the path without asking whether they exist. GET
// /api/v1/composition/layers/2/clips/3 gives route "clip", layer 2, clip 3. With "x" for the 3 the
// route is still "clip", now with clip 0, so faults and the log treat it as a clip request and
// dispatch's existence checks decide the answer.
Address address(const std::string& method, const std::string& path) {
    Address a;
    if (path.compare(0, API_PREFIX.size(), API_PREFIX) != 0) {
        return a;
    }
    auto s = splitSegments(std::string_view(path).substr(API_PREFIX.size()));
    // s[0] is the empty text before the first slash.
    auto is = [&](std::size_t n) { return s.size() == n && s[0].empty(); };
    auto get = method == "GET";
    if (is(2) && s[1] == "product" && get) {
        a.route = "product";
    } else if (is(2) && s[1] == "composition" && get) {
        a.route = "composition";
    } else if (is(4) && s[1] == "composition" && s[2] == "thumbnail" && s[3] == "dummy" && get) {
        a.route = "thumbnail";
        a.dummy = true;
    } else if (s.size() >= 4 && s[0].empty() && s[1] == "composition" && s[2] == "layers") {
        a.layer = number<int>(s[3]);
        if (s.size() == 4 && (get || method == "PUT")) {
            a.route = get ? "layer" : "set-layer";
        } else if (s.size() == 5 && s[4] == "clear" && method == "POST") {
            a.route = "clear-layer";
        } else if (s.size() >= 6 && s[4] == "clips") {
            a.active = s[5] == "active";
            // "active" is a word in the place of a number. The open, connect and thumbnail
            // branches below exclude it, so those paths under clips/active stay "other".
            a.clip = a.active ? 0 : number<int>(s[5]);
            if (s.size() == 6 && get) {
                a.route = a.active ? "active-clip" : "clip";
            } else if (s.size() == 7 && !a.active && method == "POST" &&
                       (s[6] == "open" || s[6] == "connect")) {
                // The last segment doubles as the route name, so these two words must match the
                // entries in ROUTES.
                a.route = s[6];
            } else if ((s.size() == 7 || s.size() == 8) && !a.active && s[6] == "thumbnail" &&
                       get) {
                a.route = "thumbnail";
                if (s.size() == 8) {
                    // An absent stamp and an empty one differ: dispatch compares the stamp
                    // whenever the segment is there.
                    a.stamp = s[7];
                }
            }
        }
    } else if (s.size() >= 5 && s[0].empty() && s[1] == "composition" && s[2] == "clips" &&
               s[3] == "by-id") {
        // An id that does not parse leaves clipId 0. Dispatch then falls back to layer and clip,
        // which are both 0 for these paths.
        a.clipId = number<std::int64_t>(s[4]);
        if (s.size() == 5 && get) {
            a.route = "clip";
        } else if (s.size() == 6 && s[5] == "connect" && method == "POST") {
            a.route = "connect";
        } else if ((s.size() == 6 || s.size() == 7) && s[5] == "thumbnail" && get) {
            a.route = "thumbnail";
            if (s.size() == 7) {
                a.stamp = s[6];
            }
        }
    }
    return a;
}

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // A non-blank character is known to exist here, so the second search succeeds. For " true\n"
    // first is 1 and the last is 4, which gives a length of 4.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

// Compares names without regard to case, as HTTP header names require. The size test comes first
// because std::equal reads as many characters of the header as name has.
bool ResolumeSimRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return header.first.size() == name.size() &&
               std::equal(name.begin(), name.end(), header.first.begin(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    });
}

// The composition is built from options, not simOptions, which has been moved from by then. This
// relies on options being declared before _composition in the class, since members are initialised
// in declaration order.
ResolumeSim::ResolumeSim(ResolumeSimOptions simOptions)
    : options(std::move(simOptions)),
      _composition(std::make_unique<detail::SimComposition>(detail::SimCompositionOptions{
          options.layers, options.clips, options.autopilotOptions, options.emptySectionsNull})) {}

// The server's threads use this object's members, so they must have ended before any member is
// destroyed.
ResolumeSim::~ResolumeSim() {
    stop();
}

// Turns a misspelt route into an error; otherwise the fault would be stored under a key that no
// request has. Every name address can produce is in ROUTES.
void ResolumeSim::checkRoute(const std::string& route) {
    if (std::find_if(std::begin(ROUTES), std::end(ROUTES),
                     [&](const char* known) { return route == known; }) == std::end(ROUTES)) {
        throw std::invalid_argument("Unknown stand-in route: " + route);
    }
}

// Starts whichever of the two inputs is not already running, so a second call is harmless. After
// stop it binds options.port again, which with port 0 may give a different port than before,
// unlike acceptConnections.
void ResolumeSim::start() {
    std::lock_guard serverLock(serverMutex);
    if (!_server) {
        listen(options.port);
    }
    if (!_osc && options.oscPort >= 0) {
        openOscInput();
    }
}

void ResolumeSim::stop() {
    std::lock_guard serverLock(serverMutex);
    shutDownServer();
    _osc.reset();
}

int ResolumeSim::port() const {
    // Keeps its value after the server is shut down and is 0 until the first successful listen.
    return boundPort.load();
}

std::string ResolumeSim::baseUrl() const {
    return "http://" + options.host + ":" + std::to_string(port());
}

bool ResolumeSim::accepting() const {
    return acceptingConnections.load();
}

// Shuts down HTTP alone; the OSC input stays open.
void ResolumeSim::refuseConnections() {
    std::lock_guard serverLock(serverMutex);
    shutDownServer();
}

void ResolumeSim::acceptConnections() {
    std::lock_guard serverLock(serverMutex);
    if (!_server) {
        // Reuses the port clients already know, even if it was picked freely the first time.
        // options.port serves when nothing has been bound yet.
        listen(boundPort.load() != 0 ? boundPort.load() : options.port);
    }
}

// The caller holds serverMutex and has checked that _server is empty.
void ResolumeSim::listen(int port) {
    {
        std::lock_guard lock(stateMutex);
        // Left true from an earlier shutdown, this would end every latency wait at once and drop
        // the delayed requests of the new server.
        _stopping = false;
    }
    auto server = std::make_unique<SimServer>();
    // Idle keep-alive connections hold a worker each; leave room for many clients.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server->set_keep_alive_max_count(1000);
    server->set_tcp_nodelay(true);
    server->set_keep_alive_timeout(options.keepAliveSeconds);
    // Runs on the pool's threads, several at a time, so shared state is touched under stateMutex
    // only.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        auto route = address(req.method, req.path).route;
        Reply reply;
        if (!waitLatency(route)) {
            // Arena going away drops its connections without answering: the promised body never
            // comes, so the client sees a broken transfer, not a status.
            reply.status = 0;
            res.set_content_provider(
                1, "text/plain",
                [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        } else {
            try {
                // An exception becomes a 500 here so that the handler still reaches the in-flight
                // decrement and the log entry below.
                reply = dispatch(req.method, req.path, req.body, route);
            } catch (const std::exception& error) {
                reply = {500, error.what(), "text/plain"};
            }
            res.status = reply.status;
            res.set_header("Access-Control-Allow-Origin", "*");
            // An empty 204 gets no content or content type; an empty body with another status
            // still gets its type.
            if (!reply.body.empty() || reply.status != 204) {
                res.set_content(reply.body, reply.contentType.c_str());
            }
        }
        ResolumeSimRequest entry{req.method, req.path, route,           std::nullopt,
                                 req.body,   {},       req.remote_port, reply.status};
        if (req.has_header("Content-Type")) {
            entry.contentType = req.get_header_value("Content-Type");
        }
        // cpp-httplib adds the peer's addresses as headers; they were not sent.
        std::copy_if(req.headers.begin(), req.headers.end(), std::back_inserter(entry.headers),
                     [](const auto& header) {
                         // rfind with position 0 matches at the very start or not at all, which
                         // makes it a prefix test.
                         return header.first.rfind("REMOTE_", 0) != 0 &&
                                header.first.rfind("LOCAL_", 0) != 0;
                     });
        // Count and log change under one lock, so whoever sees the count drop also finds the
        // request in the log. Entries are therefore in the order requests were finished, which can
        // differ from their arrival when latencies differ.
        std::lock_guard lock(stateMutex);
        --_inFlight[route];
        _requests.push_back(std::move(entry));
    };
    // One pattern for all paths leaves the routing to address, so requests for unknown paths are
    // logged too.
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    server->Patch(".*", handler);
    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port(options.host);
    } else if (!server->bind_to_port(options.host, port)) {
        bound = -1;
    }
    // Thrown before _server and boundPort are set, so a failed listen leaves the object without a
    // server and start can be tried again.
    if (bound <= 0) {
        throw std::runtime_error("Resolume stand-in could not listen on " + options.host + ":" +
                                 std::to_string(port));
    }
    server->widenBacklog();
    boundPort = bound;
    _server = std::move(server);
    // stop() is lost on a server whose accept loop has not begun, so wait for it to begin.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The thread holds a plain pointer to the server, which is valid because shutDownServer joins
    // the thread before it resets _server. The flag is shared because the thread outlives this
    // function.
    _thread = std::thread([server = _server.get(), ended] {
        server->listen_after_bind();
        *ended = true;
    });
    // The second condition ends the wait if the accept loop fails at once, in which case
    // is_running may never be seen as true.
    while (!_server->is_running() && !ended->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    acceptingConnections = true;
}

// The caller holds serverMutex. Sleeping handlers are woken before the server is stopped, because
// the join waits for the pool to finish its handlers and would otherwise last as long as the
// longest latency.
void ResolumeSim::shutDownServer() {
    if (!_server) {
        return;
    }
    {
        std::lock_guard lock(stateMutex);
        // Set under the lock so that a handler which has just tested the flag and is about to
        // sleep cannot miss the notification.
        _stopping = true;
    }
    wake.notify_all();
    acceptingConnections = false;
    _server->stop();
    _thread.join();
    _server.reset();
}

int ResolumeSim::requestsInFlight() const {
    std::lock_guard lock(stateMutex);
    int total = 0;
    for (const auto& [route, count] : _inFlight) {
        total += count;
    }
    return total;
}

int ResolumeSim::requestsInFlight(const std::string& route) const {
    std::lock_guard lock(stateMutex);
    const auto found = _inFlight.find(route);
    return found == _inFlight.end() ? 0 : found->second;
}

// Returns false when the server stopped during the wait, and true when the request should be
// answered. The delay is the sum of both settings: latencyMs 20 and a route latency of 100 wait
// 120 ms. It is read once, so a later setRouteLatency does not alter a wait under way. The wait
// releases stateMutex, so other requests go on meanwhile.
bool ResolumeSim::waitLatency(const std::string& route) {
    std::unique_lock lock(stateMutex);
    // Counted before the wait, so a test can see a request that latency is still holding back.
    ++_inFlight[route];
    auto latency = std::chrono::milliseconds(options.latencyMs);
    if (auto it = _faults.find(route); it != _faults.end()) {
        latency += it->second.latency;
    }
    if (latency.count() <= 0) {
        return true;
    }
    // A request that arrives while the server is stopping must not hold up its stop either.
    return !wake.wait_for(lock, latency, [&] { return _stopping; });
}

void ResolumeSim::setRouteLatency(const std::string& route, std::chrono::milliseconds latency) {
    checkRoute(route);
    std::lock_guard lock(stateMutex);
    // Creates the entry if needed and leaves a fixed reply in place, so a route can be both slow
    // and failing.
    _faults[route].latency = latency;
}

void ResolumeSim::setRouteStatus(const std::string& route, int status, std::string body,
                                 std::string contentType) {
    checkRoute(route);
    std::lock_guard lock(stateMutex);
    _faults[route].fixed = Reply{status, std::move(body), std::move(contentType)};
}

// Connects being ignored and opens not loading are separate switches and stay as they are.
void ResolumeSim::clearRouteFaults() {
    std::lock_guard lock(stateMutex);
    _faults.clear();
    _toLose.clear();
}

void ResolumeSim::restart(std::chrono::milliseconds wrongFor) {
    std::lock_guard lock(stateMutex);
    _composition->restart();
    _wrongComposition.reset();
    if (wrongFor.count() > 0) {
        // With the default 12 layers this gives 3; with 2 configured layers it gives 2. The id
        // offset makes a client that mixes up the two compositions ask for ids that do not match.
        _wrongComposition = std::make_unique<detail::SimComposition>(detail::SimCompositionOptions{
            std::min(3, options.layers), options.clips, options.autopilotOptions,
            options.emptySectionsNull, "", WRONG_ID_OFFSET});
    }
    // Once this time has passed dispatch goes back to the real composition by itself; the default
    // one stays allocated but unused until the next reset.
    _wrongUntil = SimClock::now() + wrongFor;
}

void ResolumeSim::finishRestart() {
    std::lock_guard lock(stateMutex);
    _wrongComposition.reset();
    _wrongUntil = {};
}

void ResolumeSim::loadNewComposition() {
    std::lock_guard lock(stateMutex);
    _composition->renew();
    _wrongComposition.reset();
    _wrongUntil = {};
}

void ResolumeSim::setConnectIgnored(bool ignored, int onlyLayer) {
    // Applied by dispatch to connect requests; connectNow does not look at it.
    std::lock_guard lock(stateMutex);
    _connectIgnored = ignored;
    _connectIgnoredLayer = onlyLayer;
}

void ResolumeSim::setOpenNeverLoads(bool never) {
    std::lock_guard lock(stateMutex);
    _openNeverLoads = never;
}

void ResolumeSim::loseNextRequests(const std::string& route, int count) {
    checkRoute(route);
    std::lock_guard lock(stateMutex);
    // Replaces what is left of an earlier count instead of adding to it, so 0 cancels the loss.
    _toLose[route] = count;
}

std::vector<ResolumeSimRequest> ResolumeSim::requests() const {
    std::lock_guard lock(stateMutex);
    return _requests;
}

std::vector<ResolumeSimRequest> ResolumeSim::requests(const std::string& route) const {
    checkRoute(route);
    std::lock_guard lock(stateMutex);
    std::vector<ResolumeSimRequest> out;
    std::copy_if(_requests.begin(), _requests.end(), std::back_inserter(out),
                 [&](const auto& request) { return request.route == route; });
    return out;
}

void ResolumeSim::clearRequests() {
    std::lock_guard lock(stateMutex);
    _requests.clear();
}

void ResolumeSim::loadNow(int layer, int clip, const std::string& filePath) {
    // Made before taking the lock, so that requests are not held up meanwhile.
    auto png = detail::thumbnailForFile(filePath);
    std::lock_guard lock(stateMutex);
    if (!_composition->hasClip(layer, clip)) {
        throw std::invalid_argument("No such clip slot");
    }
    auto now = SimClock::now();
    // Due now and with no thumbnail delay, so the settle that follows applies it before the call
    // returns. This goes to the real composition even while the default one is answering requests.
    _composition->scheduleLoad(layer, clip, {detail::fileStem(filePath), filePath, false, png}, now,
                               std::chrono::milliseconds(0));
    _composition->settle(now);
}

void ResolumeSim::connectNow(int layer, int clip) {
    std::lock_guard lock(stateMutex);
    if (!_composition->hasClip(layer, clip)) {
        throw std::invalid_argument("No such clip slot");
    }
    auto now = SimClock::now();
    // What was already due happens first, so that this connect comes after it; the second settle
    // then puts the connect into effect.
    _composition->settle(now);
    _composition->scheduleConnect(layer, clip, now);
    _composition->settle(now);
}

void ResolumeSim::patchLayerNow(int layer, const json& patch) {
    std::lock_guard lock(stateMutex);
    if (_composition->layer(layer) == nullptr) {
        throw std::invalid_argument("No such layer");
    }
    _composition->applyLayerPatch(layer, patch);
}

json ResolumeSim::layerJson(int layer) const {
    std::lock_guard lock(stateMutex);
    auto now = SimClock::now();
    // Reading also moves the composition forward to now, which a const method can do because the
    // composition is held by pointer.
    _composition->settle(now);
    return _composition->layer(layer) ? _composition->layerJson(layer, now) : json(nullptr);
}

json ResolumeSim::clipJson(int layer, int clip) const {
    std::lock_guard lock(stateMutex);
    auto now = SimClock::now();
    _composition->settle(now);
    if (!_composition->hasClip(layer, clip)) {
        return nullptr;
    }
    // hasClip above guards both the layer pointer and the index. Clips count from 1 outside and
    // from 0 in the vector, so clip 3 is clips[2].
    return _composition->clipJson(
        _composition->layer(layer)->clips[static_cast<std::size_t>(clip - 1)], now);
}

std::int64_t ResolumeSim::clipId(int layer, int clip) const {
    std::lock_guard lock(stateMutex);
    if (!_composition->hasClip(layer, clip)) {
        throw std::invalid_argument("No such clip slot");
    }
    return _composition->layer(layer)->clips[static_cast<std::size_t>(clip - 1)].id;
}

// Answers one request, in a fixed order of precedence: a fixed status wins over a lost request,
// and both win over any check of path or body. An empty Reply is a 204. The lock is held to the
// end, so a request is applied as a whole. The route written back equals the one the handler
// waited on, which keeps the in-flight count balanced.
ResolumeSim::Reply ResolumeSim::dispatch(const std::string& method, const std::string& path,
                                         const std::string& body, std::string& route) {
    auto a = address(method, path);
    route = a.route;
    Reply notFound{404, "The requested resource '" + path + "' was not found on this server.",
                   "text/plain"};
    // A file name that is not UTF-8 must not break every later read.
    auto jsonReply = [](const json& value) {
        return Reply{200, value.dump(-1, ' ', false, json::error_handler_t::replace),
                     "application/json"};
    };

    // An open reads its file before taking the lock.
    std::optional<detail::SimLoad> load;
    bool quoted = false;
    if (a.route == "open") {
        auto url = trimmed(body);
        // A body starting with a quote is not looked up at all; the reply is chosen further down,
        // after the slot has been checked.
        quoted = !url.empty() && url.front() == '"';
        load = quoted ? std::nullopt : detail::loadForUrl(url);
    }

    std::lock_guard lock(stateMutex);
    // An entry that holds just a latency has no fixed reply and falls through to the normal
    // answer.
    if (auto it = _faults.find(a.route); it != _faults.end() && it->second.fixed) {
        return *it->second.fixed;
    }
    if (auto it = _toLose.find(a.route); it != _toLose.end() && it->second > 0) {
        --it->second;
        // The 204 goes out for reading routes as well, and a bad body or missing clip is not
        // noticed.
        return {};
    }
    // One time for the whole request, so choosing the composition, settling it and scheduling new
    // changes agree with each other.
    auto now = SimClock::now();
    // Writes go to the same choice, so those made to the default composition are gone when it is
    // discarded.
    auto* composition =
        _wrongComposition && now < _wrongUntil ? _wrongComposition.get() : _composition.get();
    composition->settle(now);
    auto layerOk = composition->layer(a.layer) != nullptr;
    auto clipOk = composition->hasClip(a.layer, a.clip);
    auto byId = [&](int* layerIndex = nullptr) {
        return composition->clipById(a.clipId, layerIndex);
    };

    if (a.route == "product") {
        return jsonReply(
            {{"name", "Arena"}, {"major", 7}, {"minor", 23}, {"micro", 2}, {"revision", 51094}});
    }
    if (a.route == "composition") {
        return jsonReply(composition->compositionJson(now));
    }
    if (a.route == "layer") {
        return layerOk ? jsonReply(composition->layerJson(a.layer, now)) : notFound;
    }
    if (a.route == "set-layer") {
        if (!layerOk) {
            return notFound;
        }
        // With exceptions off, broken JSON gives a discarded value, which becomes a 400 and not
        // the handler's 500. Valid JSON that is no object, such as [1], is refused as well.
        auto patch = json::parse(body, nullptr, false);
        if (patch.is_discarded() || !patch.is_object()) {
            return {400, BAD_JSON, "text/plain"};
        }
        composition->applyLayerPatch(a.layer, patch);
        return {};
    }
    if (a.route == "clear-layer") {
        if (!layerOk) {
            return notFound;
        }
        composition->scheduleClear(a.layer, now);
        // The clear is due now, so settling again makes it take effect before the answer is sent.
        composition->settle(now);
        return {};
    }
    if (a.route == "clip" || a.route == "active-clip") {
        const detail::SimClip* clip = nullptr;
        if (a.clipId != 0) {
            clip = byId();
        } else if (a.active && layerOk) {
            auto* layer = composition->layer(a.layer);
            // active is a 0-based index and negative when no clip is active, which leaves clip
            // null and gives a 404.
            if (layer->active >= 0) {
                clip = &layer->clips[static_cast<std::size_t>(layer->active)];
            }
        } else if (clipOk) {
            clip = &composition->layer(a.layer)->clips[static_cast<std::size_t>(a.clip - 1)];
        }
        return clip != nullptr ? jsonReply(composition->clipJson(*clip, now)) : notFound;
    }
    if (a.route == "open") {
        if (!clipOk) {
            return notFound;
        }
        if (quoted) {
            return {}; // a JSON-quoted URL is acknowledged and loads nothing
        }
        if (!load) {
            return {400, "The given clip URL is invalid", "text/plain"};
        }
        if (!_openNeverLoads) {
            auto delay = std::chrono::milliseconds(options.loadDelayMs);
            // The answer does not wait for the load. With the default 40 ms the file shows at now
            // + 40 and the thumbnail 40 ms after that.
            composition->scheduleLoad(a.layer, a.clip, std::move(*load), now + delay, delay);
        }
        return {};
    }
    if (a.route == "connect") {
        if (a.clipId != 0) {
            int layer = 0;
            auto* clip = byId(&layer);
            if (clip == nullptr) {
                return notFound;
            }
            a.layer = layer;
            // Recovers the clip number from its position in the layer's contiguous storage: the
            // third clip lies at data() + 2, so 2 + 1 = 3. Both numbers are needed below, for the
            // per-layer ignore switch and for scheduling.
            a.clip = static_cast<int>(clip - composition->layer(layer)->clips.data()) + 1;
        } else if (!clipOk) {
            return notFound;
        }
        auto press = trimmed(body);
        // Checked before the ignore switch, so a malformed body gets its 400 even while connects
        // are ignored.
        if (press != "" && press != "true" && press != "false") {
            return {400, BAD_JSON, "text/plain"};
        }
        // No body is a click and true a press; a release alone does nothing.
        bool ignored =
            _connectIgnored && (_connectIgnoredLayer == 0 || _connectIgnoredLayer == a.layer);
        if (press != "false" && !ignored) {
            composition->scheduleConnect(a.layer, a.clip,
                                         now + std::chrono::milliseconds(options.connectDelayMs));
            // Matters when connectDelayMs is 0: the connect is then due already and takes effect
            // before the answer. With a delay it waits for a later settle.
            composition->settle(now);
        }
        return {};
    }
    if (a.route == "thumbnail") {
        // Drawn once, on the first thumbnail request, and shared by all later ones.
        static const std::string DUMMY = detail::solidPng(32, 18, 40, 40, 40);
        const detail::SimClip* clip = nullptr;
        if (!a.dummy) {
            clip = a.clipId != 0 ? byId()
                   : clipOk
                       ? &composition->layer(a.layer)->clips[static_cast<std::size_t>(a.clip - 1)]
                       : nullptr;
            // A stamp must equal the clip's current one, so an old thumbnail path gives 404 once
            // the thumbnail has changed. Without a stamp the current picture is served.
            if (clip == nullptr || (a.stamp && *a.stamp != clip->thumbnailUpdate)) {
                return notFound;
            }
        }
        // A clip without a picture still answers 200, with the dummy image.
        auto png = clip != nullptr && !clip->thumbnailPng.empty() ? clip->thumbnailPng : DUMMY;
        return {200, png, "image/png"};
    }
    // Reached by the route "other", whatever the method.
    return notFound;
}

} // namespace ambertide
