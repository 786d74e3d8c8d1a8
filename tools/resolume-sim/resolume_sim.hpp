#pragma once
// A stand-in for Resolume Arena's webserver, for tests and the demo mode: it answers the REST API
// over real HTTP on its own threads, with Arena's delays, quirks and failures.
// Threading: every method is safe from any thread; the server's threads never call back into
// the caller. The destructor stops the server and waits for its threads.

#include "resolume-sim/sim_osc_input.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace ambertide {

namespace detail {
class SimComposition;
}

struct ResolumeSimOptions {
    std::string host = "127.0.0.1";
    int port = 0; // 0 picks a free port
    int layers = 12;
    int clips = 30;
    // From an accepted open until the file shows in the slot; the thumbnail follows as late again.
    int loadDelayMs = 40;
    // From an accepted connect until the clip reads as connected.
    int connectDelayMs = 15;
    // Added to every request.
    int latencyMs = 0;
    std::vector<std::string> autopilotOptions{"Off", "Previous Clip", "Next Clip", "Random"};
    // Empty slots carry "video": null and "transport": null instead of leaving the keys out.
    bool emptySectionsNull = false;
    int keepAliveSeconds = 2;
    // Arena's OSC input on UDP: -1 for none, 0 picks a free port.
    int oscPort = -1;
};

// One request as the stand-in received it, with the status it answered.
struct ResolumeSimRequest {
    std::string method;
    std::string path; // without the query
    std::string route;
    std::optional<std::string> contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    int remotePort = 0;
    int status = 0; // 0 when the connection was dropped unanswered

    bool hasHeader(const std::string& name) const;
};

class ResolumeSim {
public:
    // Route names for latency and status faults and in the request log.
    static constexpr const char* ROUTES[] = {
        "product",     "composition", "layer",   "set-layer", "clear-layer", "clip",
        "active-clip", "open",        "connect", "thumbnail", "other"};

    explicit ResolumeSim(ResolumeSimOptions simOptions = {});
    ~ResolumeSim();
    ResolumeSim(const ResolumeSim&) = delete;
    ResolumeSim& operator=(const ResolumeSim&) = delete;

    // Binds and starts serving; fails with std::runtime_error when the port cannot be bound.
    void start();
    void stop();

    const std::string& host() const { return options.host; }
    int port() const;
    std::string baseUrl() const; // http://host:port

    // Faults. A route name outside ROUTES fails with std::invalid_argument.
    void setRouteLatency(const std::string& route, std::chrono::milliseconds latency);
    // Answers every request of the route with this status and body instead of its own.
    void setRouteStatus(const std::string& route, int status, std::string body = {},
                        std::string contentType = "text/plain");
    // Also ends any requests still to be lost.
    void clearRouteFaults();
    // Stops listening (connections are refused) until acceptConnections; the port is kept.
    void refuseConnections();
    void acceptConnections();
    bool accepting() const;
    // Arena restarted: the composition keeps its layer and clip ids, settings and loaded files,
    // nothing plays and parameter ids are fresh. For wrongFor, every answer comes from a default
    // composition instead (no name, three layers "Layer #", empty slots with other ids) and
    // writes to it are lost.
    void restart(std::chrono::milliseconds wrongFor = std::chrono::milliseconds(0));
    // The real composition answers again from now on, however long the default one was to last.
    void finishRestart();
    // Another composition was opened: nothing plays, every slot is empty with a new clip id,
    // parameter ids are fresh and layers are back to their defaults.
    void loadNewComposition();
    // Connect requests are acknowledged and never take effect: on every layer, or on one.
    void setConnectIgnored(bool ignored, int onlyLayer = 0);
    // Open requests are acknowledged and never load.
    void setOpenNeverLoads(bool never);
    // The next `count` requests of the route are acknowledged with 204 and have no effect, as a
    // lost load or trigger would.
    void loseNextRequests(const std::string& route, int count = 1);

    // The request log, oldest first.
    std::vector<ResolumeSimRequest> requests() const;
    std::vector<ResolumeSimRequest> requests(const std::string& route) const;
    void clearRequests();
    // Requests received and not yet answered, in all or of one route.
    int requestsInFlight() const;
    int requestsInFlight(const std::string& route) const;

    // Fixture helpers acting at once, without the load and connect delays.
    void loadNow(int layer, int clip, const std::string& filePath);
    void connectNow(int layer, int clip);
    void patchLayerNow(int layer, const nlohmann::json& patch);
    // The layer or clip as GET answers it now; null when it does not exist.
    nlohmann::json layerJson(int layer) const;
    nlohmann::json clipJson(int layer, int clip) const;
    std::int64_t clipId(int layer, int clip) const;

    // The OSC input: its UDP port (0 when it is closed), closing it, and what came in, oldest
    // first. A clip's connect press acts like a REST connect; every connect in a bundle takes
    // effect at the same instant.
    int oscPort() const;
    void closeOscInput();
    std::vector<SimOscPacket> oscPackets() const;
    // When a connect last took effect on the clip, by any route; absent when none has.
    std::optional<std::chrono::steady_clock::time_point> connectedAt(int layer, int clip) const;

private:
    struct Reply {
        int status = 204;
        std::string body;
        std::string contentType;
    };
    struct RouteFault {
        std::chrono::milliseconds latency{0};
        std::optional<Reply> fixed;
    };

    void listen(int port);
    void shutDownServer();
    Reply dispatch(const std::string& method, const std::string& path, const std::string& body,
                   std::string& route);
    bool waitLatency(const std::string& route);
    static void checkRoute(const std::string& route);
    void openOscInput();
    void actOnOsc(SimOscPacket packet);

    ResolumeSimOptions options;
    std::unique_ptr<detail::SimComposition> _composition; // guarded by stateMutex
    // What answers until _wrongUntil after a restart; guarded by stateMutex.
    std::unique_ptr<detail::SimComposition> _wrongComposition;
    mutable std::mutex stateMutex;
    std::map<std::string, RouteFault> _faults;           // guarded by stateMutex
    std::vector<ResolumeSimRequest> _requests;           // guarded by stateMutex
    bool _connectIgnored = false;                        // guarded by stateMutex
    int _connectIgnoredLayer = 0;                        // guarded by stateMutex; 0 = every layer
    bool _openNeverLoads = false;                        // guarded by stateMutex
    std::map<std::string, int> _toLose;                  // guarded by stateMutex; by route
    std::chrono::steady_clock::time_point _wrongUntil{}; // guarded by stateMutex
    std::map<std::string, int> _inFlight;                // guarded by stateMutex; by route
    std::vector<SimOscPacket> _oscPackets;               // guarded by stateMutex
    bool _stopping = false; // guarded by stateMutex; ends latency waits while the server stops
    std::condition_variable wake;

    mutable std::mutex serverMutex;            // serialises start, stop and the listen switches
    std::unique_ptr<httplib::Server> _server;  // guarded by serverMutex
    std::thread _thread;                       // guarded by serverMutex
    std::unique_ptr<detail::SimOscInput> _osc; // guarded by serverMutex
    std::atomic<int> boundPort{0};
    std::atomic<bool> acceptingConnections{false};
};

} // namespace ambertide
