/*
 * Decides whether a request's Host header means this computer and whether its Content-Type is
 * JSON. The name list is built once, in lower case, and each header is trimmed, stripped of its
 * port and lowered before it is looked up. Literal addresses are recognised by their form alone
 * and are not compared with the computer's own.
 */
#include "lan/request_checks.hpp"

#include "core/text.hpp"
#include "http/text_rules.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

namespace ambertide {

namespace {

bool isDigits(std::string_view text) {
    // Empty text is no number, so a host ending in a bare colon, such as "localhost:", is refused.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIPv4(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// The address inside the brackets; a zone (fe80::1%25eth0) names an interface of this computer.
bool isIPv6(std::string_view text) {
    // Without a '%', find gives npos and substr keeps the whole text.
    const std::string address(text.substr(0, text.find('%')));
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

} // namespace

HostNames HostNames::ofThisComputer() {
    char name[256] = {};
    // One byte is held back so that the zeroed array still ends in a null when the name is cut
    // short.
    if (gethostname(name, sizeof name - 1) != 0) {
        name[0] = '\0';
    }
    return HostNames(name);
}

HostNames::HostNames(std::string_view hostName) {
    names.insert("localhost");
    const std::string full = asciiLower(hostName);
    if (full.empty()) {
        return;
    }
    const std::string first = full.substr(0, full.find('.'));
    // "Booth.lan" gives booth.lan, booth and booth.local; for "booth.local" two of the three are
    // equal and the set keeps one.
    for (const std::string& name : {full, first, first + ".local"}) {
        names.insert(name);
    }
}

bool HostNames::accepts(const std::optional<std::string>& hostHeader) const {
    if (!hostHeader) {
        return true;
    }
    std::string_view host = detail::trimHorizontalSpace(*hostHeader);
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        // Only nothing or a colon with digits may follow the bracket: "[::1]:8080" passes,
        // "[::1]x" does not.
        const std::string_view after = host.substr(close + 1);
        const bool portOK = after.empty() || (after.starts_with(':') && isDigits(after.substr(1)));
        return portOK && isIPv6(host.substr(1, close - 1));
    }
    // An IPv6 address without brackets fails here or later: "::1" is cut to ":", which is neither
    // an IPv4 address nor a known name.
    if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        if (!isDigits(host.substr(colon + 1))) {
            return false;
        }
        host = host.substr(0, colon);
    }
    std::string name = asciiLower(host);
    if (isIPv4(name)) {
        return true;
    }
    // One final dot is dropped, after the address test, so "booth.local." matches booth.local.
    if (name.ends_with('.')) {
        name.pop_back();
    }
    return names.contains(name) || isRenamedLocalName(name);
}

// Avahi answers for "name-2.local" (and on) when another machine on the network already has
// "name.local".
bool HostNames::isRenamedLocalName(std::string_view name) const {
    constexpr std::string_view LOCAL = ".local";
    if (!name.ends_with(LOCAL)) {
        return false;
    }
    name.remove_suffix(LOCAL.size());
    const std::size_t dash = name.rfind('-');
    // "booth-2.local" splits into booth and 2, and passes because booth.local is in the list.
    // Searching from the last dash keeps names that contain dashes themselves working.
    return dash != std::string_view::npos && isDigits(name.substr(dash + 1)) &&
           names.contains(std::string(name.substr(0, dash)) + std::string(LOCAL));
}

std::string_view withoutParameters(std::string_view contentType) {
    return detail::trimHorizontalSpace(contentType.substr(0, contentType.find(';')));
}

std::string mediaTypeOf(std::string_view contentType) {
    return asciiLower(withoutParameters(contentType));
}

bool isJSONMediaType(const std::optional<std::string>& contentType) {
    return contentType && mediaTypeOf(*contentType) == "application/json";
}

} // namespace ambertide
