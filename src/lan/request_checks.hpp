#pragma once
// What every LAN request must say about itself before its route runs: the host it was meant for
// (a page of another site that has its name point at this computer is refused) and, for a JSON
// body, its media type (a cross-site form can send no application/json). Pure functions and an
// immutable name list: safe from any thread.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace ambertide {

inline constexpr const char* MISDIRECTED_MESSAGE =
    "This request is for another host. Open the app at this computer's name or address.";
inline constexpr const char* JSON_BODY_MESSAGE = "Send this request as application/json";

// This computer's own names, lower-case: localhost, its host name and its .local name, also
// as Avahi renames it on a network where another machine has it (name-2.local).
class HostNames {
public:
    // From the system's host name.
    static HostNames ofThisComputer();
    explicit HostNames(std::string_view hostName);

    // Whether a Host header, port and all, names this computer: one of its names (a final dot
    // allowed) or any literal IPv4 or bracketed IPv6 address. A request without one is let in.
    bool accepts(const std::optional<std::string>& hostHeader) const;

private:
    bool isRenamedLocalName(std::string_view name) const;

    std::set<std::string> names;
};

// Whether the Content-Type is application/json, parameters such as a charset allowed.
bool isJSONMediaType(const std::optional<std::string>& contentType);

// A Content-Type value without its parameters (";" and what follows) and the space around.
std::string_view withoutParameters(std::string_view contentType);
// The same, lower-case: the media type to compare.
std::string mediaTypeOf(std::string_view contentType);

} // namespace ambertide
