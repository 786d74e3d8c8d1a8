#include "resolume-sim/sim_command_line.hpp"

#include <charconv>
#include <stdexcept>

namespace ambertide {

const char* const SIM_USAGE = R"(Usage: ambertide-resolume-sim [options]

A stand-in for Resolume Arena's REST webserver (/api/v1), with Arena's delays, quirks and
failures, for the demo mode and for trying Ambertide without Arena.

Options:
  --host HOST              address to listen on (default 127.0.0.1)
  --port N                 port to listen on, 0 for any free port (default 8080)
  --osc-port N             also take OSC connects on this UDP port, 0 for any free port
                           (default: no OSC input)
  --layers N               layers in the composition (default 12)
  --clips N                clip slots per layer (default 30)
  --load-delay-ms N        from an open until the file shows in the slot (default 40)
  --connect-delay-ms N     from a connect until the clip reads connected (default 15)
  --latency-ms N           added to every request (default 0)
  --autopilot-options A,B  the autopilot choices, the first is the default (default
                           "Off,Previous Clip,Next Clip,Random")
  --empty-sections-null    empty slots answer "video": null instead of leaving it out
Faults:
  --route-latency ROUTE=MS   extra delay for one route (repeatable)
  --route-status ROUTE=CODE  answer one route with this HTTP status (repeatable)
  --ignore-connect           acknowledge connects and never connect
  --stuck-open               acknowledge opens and never load
  --restart-after-ms N       behave as a restarted Arena after N ms
  --refuse-after-ms N        stop listening after N ms (connections are refused)
  --refuse-for-ms N          listen again N ms after refusing (default: until SIGUSR2)
  --help                     show this text
Routes: product composition layer set-layer clear-layer clip active-clip open connect
thumbnail other.
Signals: SIGUSR1 restarts, SIGUSR2 toggles refusing connections, SIGINT/SIGTERM stop.
Prints "listening on http://HOST:PORT" once ready.
)";

namespace {

int integer(const std::string& option, const std::string& text, int min) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min) {
        throw std::invalid_argument("Invalid value for " + option + ": " + text);
    }
    return value;
}

std::pair<std::string, int> routeValue(const std::string& option, const std::string& text,
                                       int min) {
    auto equals = text.find('=');
    if (equals == std::string::npos) {
        throw std::invalid_argument("Expected ROUTE=N for " + option + ": " + text);
    }
    auto route = text.substr(0, equals);
    bool known = false;
    for (const char* name : ResolumeSim::ROUTES) {
        known = known || route == name;
    }
    if (!known) {
        throw std::invalid_argument("Unknown route for " + option + ": " + route);
    }
    return {route, integer(option, text.substr(equals + 1), min)};
}

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = std::min(text.find(',', start), text.size());
        if (comma > start) {
            out.push_back(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return out;
}

} // namespace

SimCommandLine parseSimCommandLine(const std::vector<std::string>& args) {
    SimCommandLine line;
    auto& o = line.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw std::invalid_argument("Missing value for " + arg);
            }
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--host") {
            o.host = value();
        } else if (arg == "--port") {
            o.port = integer(arg, value(), 0);
            if (o.port > 65535) {
                throw std::invalid_argument("Invalid value for --port: " + std::to_string(o.port));
            }
        } else if (arg == "--osc-port") {
            o.oscPort = integer(arg, value(), 0);
            if (o.oscPort > 65535) {
                throw std::invalid_argument("Invalid value for --osc-port: " +
                                            std::to_string(o.oscPort));
            }
        } else if (arg == "--layers") {
            o.layers = integer(arg, value(), 1);
        } else if (arg == "--clips") {
            o.clips = integer(arg, value(), 1);
        } else if (arg == "--load-delay-ms") {
            o.loadDelayMs = integer(arg, value(), 0);
        } else if (arg == "--connect-delay-ms") {
            o.connectDelayMs = integer(arg, value(), 0);
        } else if (arg == "--latency-ms") {
            o.latencyMs = integer(arg, value(), 0);
        } else if (arg == "--autopilot-options") {
            o.autopilotOptions = commaList(value());
            if (o.autopilotOptions.empty()) {
                throw std::invalid_argument("Empty list for --autopilot-options");
            }
        } else if (arg == "--empty-sections-null") {
            o.emptySectionsNull = true;
        } else if (arg == "--route-latency") {
            line.routeLatencies.push_back(routeValue(arg, value(), 0));
        } else if (arg == "--route-status") {
            line.routeStatuses.push_back(routeValue(arg, value(), 100));
        } else if (arg == "--ignore-connect") {
            line.ignoreConnect = true;
        } else if (arg == "--stuck-open") {
            line.stuckOpen = true;
        } else if (arg == "--restart-after-ms") {
            line.restartAfterMs = integer(arg, value(), 0);
        } else if (arg == "--refuse-after-ms") {
            line.refuseAfterMs = integer(arg, value(), 0);
        } else if (arg == "--refuse-for-ms") {
            line.refuseForMs = integer(arg, value(), 1);
        } else {
            throw std::invalid_argument("Unknown option: " + arg);
        }
    }
    return line;
}

} // namespace ambertide
