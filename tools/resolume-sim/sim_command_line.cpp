/*
 * Turns the argument list into a SimCommandLine and writes the help text, both from one option
 * table. The shared parser splits the arguments; the code here then converts each value, checks
 * its lower limit and stores it. Settings of the simulated server go into the nested options,
 * while route overrides, fault switches and timers go into fields beside them. An absent option
 * keeps the struct's default, and a bad value leaves as an exception, so no half-filled result is
 * returned.
 */
#include "resolume-sim/sim_command_line.hpp"

#include "core/option_parser.hpp"

#include <charconv>
#include <stdexcept>

namespace ambertide {

namespace {

// The whole text has to be the number. "80x" stops at the x, so end falls short and it is refused;
// an empty text, a leading space or plus sign, and a number too big for int fail as well.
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
    // Splits at the first '=', so "clip=250" gives clip and 250. A second '=' lands in the number
    // part, where integer() refuses it, as it does the empty text of "clip=".
    auto equals = text.find('=');
    if (equals == std::string::npos) {
        throw std::invalid_argument("Expected ROUTE=N for " + option + ": " + text);
    }
    auto route = text.substr(0, equals);
    bool known = false;
    // The match is exact and case-sensitive, so a misspelt route ends in an error instead of being
    // stored.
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
    // Empty entries are dropped: "A,,B" gives A and B. The last entry has no comma after it, so
    // the failed search is cut to the text's length, and start then passes the end and stops the
    // loop. Spaces are kept, which "Next Clip" needs.
    while (start <= text.size()) {
        auto comma = std::min(text.find(',', start), text.size());
        if (comma > start) {
            out.push_back(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return out;
}

const OptionParser& simOptions() {
    // Built on the first call and shared by help and parsing, so both know the same options. The
    // defaults in these texts are plain words and must be changed by hand with the structs.
    static const OptionParser parser({
        {{"host"}, "HOST", "Address to listen on (default 127.0.0.1)."},
        {{"port"}, "N", "Port to listen on, 0 for any free port (default 8080)."},
        {{"osc-port"},
         "N",
         "Also take OSC connects on this UDP port, 0 for any free port (default: no OSC "
         "input)."},
        {{"layers"}, "N", "Layers in the composition (default 12)."},
        {{"clips"}, "N", "Clip slots per layer (default 30)."},
        {{"load-delay-ms"}, "N", "From an open until the file shows in the slot (default 40)."},
        {{"connect-delay-ms"}, "N", "From a connect until the clip reads connected (default 15)."},
        {{"latency-ms"}, "N", "Added to every request (default 0)."},
        {{"autopilot-options"},
         "A,B",
         "The autopilot choices, the first is the default (default \"Off,Previous Clip,Next "
         "Clip,Random\")."},
        {{"empty-sections-null"},
         "",
         "Empty slots answer \"video\": null instead of leaving it out."},
        {{"route-latency"}, "ROUTE=MS", "Extra delay for one route (repeatable)."},
        {{"route-status"}, "ROUTE=CODE", "Answer one route with this HTTP status (repeatable)."},
        {{"ignore-connect"}, "", "Acknowledge connects and never connect."},
        {{"stuck-open"}, "", "Acknowledge opens and never load."},
        {{"restart-after-ms"}, "N", "Behave as a restarted Arena after N ms."},
        {{"refuse-after-ms"}, "N", "Stop listening after N ms (connections are refused)."},
        {{"refuse-for-ms"}, "N", "Listen again N ms after refusing (default: until SIGUSR2)."},
        {{"h", "help"}, "", "Show this text and exit."},
        {{"v", "version"}, "", "Show the version and exit."},
    });
    return parser;
}

} // namespace

std::string simUsage() {
    // The route names below are typed out, apart from the ResolumeSim::ROUTES list that routeValue
    // checks, so a new route has to be added in both.
    return "Usage: ambertide-resolume-sim [options]\n\n"
           "A stand-in for Resolume Arena's REST webserver (/api/v1), with Arena's delays, quirks "
           "and\nfailures, for the demo mode and for trying Ambertide without Arena.\n\n"
           "Options (a value also joined by =, as in --port=8080):\n" +
           simOptions().optionsHelp() +
           "\nRoutes: product composition layer set-layer clear-layer clip active-clip open "
           "connect\nthumbnail other.\n"
           "Signals: SIGUSR1 restarts, SIGUSR2 toggles refusing connections, SIGINT/SIGTERM "
           "stop.\nPrints \"listening on http://HOST:PORT\" once ready.\n";
}

SimCommandLine parseSimCommandLine(const std::vector<std::string>& args) {
    const ParsedOptions parsed = simOptions().parse(args);
    // This runs before help is looked at, so a stray word fails even next to --help.
    if (!parsed.words.empty()) {
        throw UsageError("Unexpected argument: " + parsed.words.front());
    }
    SimCommandLine line;
    auto& o = line.options;
    // Each option by its name with dashes, for the error texts.
    auto number = [&parsed](const std::string& name, int min) -> std::optional<int> {
        auto value = parsed.last(name);
        // Absent gives nullopt, for the caller's default; present but malformed throws.
        return value ? std::optional<int>(integer("--" + name, *value, min)) : std::nullopt;
    };
    line.help = parsed.isSet("h");
    line.version = parsed.isSet("v");
    o.host = parsed.last("host").value_or(o.host);
    o.port = number("port", 0).value_or(o.port);
    // integer() checks only a lower limit, so the top of the 16-bit port range is checked here.
    if (o.port > 65535) {
        throw std::invalid_argument("Invalid value for --port: " + std::to_string(o.port));
    }
    o.oscPort = number("osc-port", 0).value_or(o.oscPort);
    if (o.oscPort > 65535) {
        throw std::invalid_argument("Invalid value for --osc-port: " + std::to_string(o.oscPort));
    }
    o.layers = number("layers", 1).value_or(o.layers);
    o.clips = number("clips", 1).value_or(o.clips);
    o.loadDelayMs = number("load-delay-ms", 0).value_or(o.loadDelayMs);
    o.connectDelayMs = number("connect-delay-ms", 0).value_or(o.connectDelayMs);
    o.latencyMs = number("latency-ms", 0).value_or(o.latencyMs);
    if (auto list = parsed.last("autopilot-options")) {
        o.autopilotOptions = commaList(*list);
        // A list such as "," holds no entry. The first entry serves as the default choice, so at
        // least one is needed.
        if (o.autopilotOptions.empty()) {
            throw std::invalid_argument("Empty list for --autopilot-options");
        }
    }
    o.emptySectionsNull = parsed.isSet("empty-sections-null");
    for (const auto& value : parsed.all("route-latency")) {
        line.routeLatencies.push_back(routeValue("--route-latency", value, 0));
    }
    for (const auto& value : parsed.all("route-status")) {
        line.routeStatuses.push_back(routeValue("--route-status", value, 100));
    }
    line.ignoreConnect = parsed.isSet("ignore-connect");
    line.stuckOpen = parsed.isSet("stuck-open");
    // Both timers stay optional, because 0 ms is a valid time and must differ from not given.
    line.restartAfterMs = number("restart-after-ms", 0);
    line.refuseAfterMs = number("refuse-after-ms", 0);
    // The minimum is 1 because 0 in this field already means waiting for SIGUSR2.
    line.refuseForMs = number("refuse-for-ms", 1).value_or(line.refuseForMs);
    return line;
}

} // namespace ambertide
